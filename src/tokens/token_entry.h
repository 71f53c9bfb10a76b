// One row of the token table, and the shape of the handlers it names.
#pragma once

#include <cstdint>

struct ConversionState;
struct TokenEntry;

// Called with the token's ESC, GS and letters consumed; leaves the stream
// after the token's closing RS.
using TokenHandler = void (*)(ConversionState& s, const TokenEntry& row);

struct TokenEntry {
    char name[4];        // the three letters
    uint16_t code;       // token_code(name), checked at compile time
    uint16_t character;  // emitted before the handler runs; 0 for none
    TokenHandler handler;
    uint8_t attribute;  // the value set_attribute applies
};
