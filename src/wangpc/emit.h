// Characters into the current stream: the body's text blocks or the running
// text being collected.
#pragma once

#include <cstdint>

struct ConversionState;

void emit_char(ConversionState& s, uint16_t c);
void emit_main_char(ConversionState& s, uint16_t c);  // always the body, no format line

// How many characters emit_char would now put into the body with a store and
// a count each and nothing else: no format line or page close due, no
// attribute change pending, no block end, page threshold or 256-byte cut on
// the way. emit_plain_text emits that many at most, at once, exactly as
// emit_char would one by one.
int16_t plain_text_room(const ConversionState& s);
void emit_plain_text(ConversionState& s, const uint8_t* bytes, int16_t n);
