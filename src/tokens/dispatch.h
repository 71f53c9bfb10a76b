// Token dispatch through the fixed token table, and the rules the driver shares
// with the handlers.
#pragma once

#include <cstdint>

struct ConversionState;

// Called right after the driver read an ESC. 0 to go on, 5 when ESC is not
// followed by GS, or the exception list's status for an unlisted token.
int16_t dispatch_token(ConversionState& s);

// Before a text character: the first one that reaches the body is preceded by
// a format line.
void apply_text_start_rule(ConversionState& s);
