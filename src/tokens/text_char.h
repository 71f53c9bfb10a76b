// The rule every character of text follows, whether it came as a printable
// byte of the input or from a token's handler.
#pragma once

#include <cstdint>

struct ConversionState;

// Before a text character: the first one that reaches the body is preceded by
// a format line.
void apply_text_start_rule(ConversionState& s);

// A token's own character (its row's): the text-start rule and the character,
// without moving the column.
void put_token_char(ConversionState& s, uint16_t c);

// One character of text: the text-start rule, the character into the current
// stream, and one column further.
void put_text_char(ConversionState& s, uint16_t c);
