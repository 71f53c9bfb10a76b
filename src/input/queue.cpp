// PLACEHOLDER: replaced by the queue implementation.
#include "input/queue.h"
#include "state/conversion_state.h"
QueueTable& library_queue_table() { static QueueTable t; return t; }
int16_t create_queue(ConversionState&, int16_t) { return -1; }
int16_t queue_push(ConversionState&, int16_t, int16_t) { return 0; }
int16_t queue_pop(ConversionState&, int16_t) { return -1; }
int16_t free_queue(ConversionState&, int16_t) { return 0; }
void make_spill_name(const char*, char* name) { name[0] = 0; }
