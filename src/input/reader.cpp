// PLACEHOLDER: replaced by the reader implementation.
#include "input/reader.h"
#include "state/conversion_state.h"
int16_t reader_setup(ConversionState& s, int in_fd, int16_t) { s.reader_fd = in_fd; return 0; }
int16_t read_byte(ConversionState&) { return -1; }
int16_t unread_byte(ConversionState&, int16_t) { return 0; }
int16_t reader_teardown(ConversionState&) { return 0; }
