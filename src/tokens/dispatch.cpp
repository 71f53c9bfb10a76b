#include "tokens/dispatch.h"

#include "input/lexer.h"
#include "input/reader.h"
#include "state/conversion_state.h"
#include "tokens/text_char.h"
#include "tokens/token_table.h"

namespace {

constexpr int kTokenNameLength = 3;

const TokenEntry* find_token(uint16_t code) {
    for (const TokenEntry& row : token_table) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

}  // namespace

// The name bytes are taken as they come: at the end of the input the reader's
// -1 lands in the buffer as 0xFF, and the lookup simply finds no row.
TokenResult dispatch_token(ConversionState& s) {
    if (read_byte(s) != kGs) return TokenResult::kNotAToken;
    for (int i = 0; i < kTokenNameLength; ++i) {
        s.token_name_buf[i] = static_cast<uint8_t>(read_byte(s));
    }
    s.token_name_buf[kTokenNameLength] = 0;
    uint16_t code = token_code(s.token_name_buf);
    const TokenEntry* row = find_token(code);
    if (row == nullptr) return TokenResult::kUnlisted;
    if (row->character != 0) put_token_char(s, row->character);
    row->handler(s, *row);
    return TokenResult::kHandled;
}
