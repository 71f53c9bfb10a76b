// PLACEHOLDER: replaced by the block store.
#include "wangpc/block_store.h"
#include "state/conversion_state.h"
void write_text_bytes(ConversionState&, const uint8_t*, int16_t) {}
void write_reversed_bytes(ConversionState&, const uint8_t*, int16_t) {}
void continue_block(ConversionState&) {}
void close_page(ConversionState&) {}
void flush_block(ConversionState&) {}
int16_t finish_document(ConversionState&) { return 0; }
