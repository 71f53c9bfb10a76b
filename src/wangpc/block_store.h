// Text blocks, page closes and the final document tables.
#pragma once

#include <cstdint>

struct ConversionState;

void write_text_bytes(ConversionState& s, const uint8_t* bytes, int16_t n);
void write_reversed_bytes(ConversionState& s, const uint8_t* bytes, int16_t n);
void continue_block(ConversionState& s);
void close_page(ConversionState& s);
void flush_block(ConversionState& s);
[[nodiscard]] int16_t finish_document(ConversionState& s);  // kOk, kWriteFailed or kWroteNothing

// write_text_bytes that tells how many bytes it stored: none when the buffer
// starts with 0x00, fewer than n when the page limit stops it. Bytes that are
// not stored must not be counted into a run.
int16_t store_text_bytes(ConversionState& s, const uint8_t* bytes, int16_t n);
// How many bytes store_text_bytes would now put into the block with nothing
// else to do for any of them: no page close pending, no block end and no
// fourth-block threshold on the way. store_plain_text stores that many at
// most, at once.
int16_t body_block_room(const ConversionState& s);
void store_plain_text(ConversionState& s, const uint8_t* bytes, int16_t n);
// Whether n more bytes fit on the current body page without a close.
bool body_page_has_room(const ConversionState& s, int16_t n);
// A further body page may be opened: the page index has a word for it, or the
// finish is writing its records.
bool may_open_page(const ConversionState& s);
