// Text blocks, page closes and the final document tables.
#pragma once

#include <cstdint>

struct ConversionState;

void write_text_bytes(ConversionState& s, const uint8_t* bytes, int16_t n);
void write_reversed_bytes(ConversionState& s, const uint8_t* bytes, int16_t n);
void continue_block(ConversionState& s);
void close_page(ConversionState& s);
void flush_block(ConversionState& s);
int16_t finish_document(ConversionState& s);  // 0, or 4
