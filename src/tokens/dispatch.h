// Token dispatch through the fixed token table.
#pragma once

#include <cstdint>

struct ConversionState;
struct TokenEntry;
struct TextRoom;  // tokens/text_char.h

enum class TokenResult : uint8_t {
    kHandled,    // its row's handler ran
    kNotAToken,  // ESC was not followed by GS; the byte after it is dropped
    kUnlisted,   // no row: token_name_buf holds its letters, the rest is unread
};

// The row of token_table with this code, or nullptr.
const TokenEntry* find_token(uint16_t code);

// Called right after the driver read an ESC.
[[nodiscard]] TokenResult dispatch_token(ConversionState& s);

// A whole token at the reader's position, ESC included, when it is one of
// the common ones without parameters or a tab with a short one and the
// reader holds all its bytes quietly (`quiet` is quiet_limit(s), which the
// caller has at hand): taken and handled as dispatch_token and its handler
// would. Returns the bytes taken; 0, with nothing taken, for anything else.
// `room` is the caller's text room (tokens/text_char.h), kept up to date.
int32_t take_simple_token(ConversionState& s, int32_t quiet, TextRoom& room);
