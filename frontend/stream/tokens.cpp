#include "stream/tokens.h"

namespace frontend::stream {

void put(std::string& out, uint8_t byte) {
    out += static_cast<char>(byte);
}

void append_token_head(std::string& out, const FormatToken& token) {
    put(out, kEsc);
    put(out, kGs);
    out.append(token.name, kTokenNameLength);
}

void append_token(std::string& out, const FormatToken& token) {
    append_token_head(out, token);
    put(out, kRs);
}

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
