#include "stream/tokens.h"

namespace frontend::stream {

void append_token(std::string& out, const FormatToken& token,
                  std::initializer_list<std::string> params) {
    append_token_head(out, token);
    for (const std::string& p : params) {
        out += p;
        put(out, kUs);
    }
    put(out, kRs);
}

void append_hex_byte(std::string& out, uint8_t v) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[v >> 4];
    out += kDigits[v & 0xF];
}

}  // namespace frontend::stream
