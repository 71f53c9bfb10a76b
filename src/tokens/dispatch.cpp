#include "tokens/dispatch.h"

#include "entry/exception_list.h"
#include "input/lexer.h"
#include "input/reader.h"
#include "state/conversion_state.h"
#include "tokens/token_table.h"
#include "wangpc/emit.h"

namespace {

constexpr int kTokenNameLength = 3;
// An ESC without GS is not a token; the driver makes this the warning 12.
constexpr int16_t kNotAToken = kReadPastEnd;

const TokenEntry* find_token(uint16_t code) {
    for (const TokenEntry& row : token_table) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

}  // namespace

// The name bytes are taken as they come: at the end of the input the reader's
// -1 lands in the buffer as 0xFF, and the lookup simply finds no row.
int16_t dispatch_token(ConversionState& s) {
    if (read_byte(s) != kGs) return kNotAToken;
    for (int i = 0; i < kTokenNameLength; ++i) {
        s.token_name_buf[i] = static_cast<uint8_t>(read_byte(s));
    }
    s.token_name_buf[kTokenNameLength] = 0;
    uint16_t code = token_code(s.token_name_buf);
    const TokenEntry* row = find_token(code);
    if (row == nullptr) return log_exception_token(s);
    if (row->character != 0) {
        apply_text_start_rule(s);
        emit_char(s, row->character);
    }
    return row->handler(s, *row);
}

void apply_text_start_rule(ConversionState& s) {
    if (s.text_started == 0 && s.in_running_text_1 == 0 && s.in_running_text_2 == 0) {
        s.text_started = 1;
        s.format_line_pending = 1;
    }
}
