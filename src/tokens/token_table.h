// The fixed tables of token interpretation: which token does what, and which
// character each code from 128 to 255 becomes.
#pragma once

#include <cstdint>

#include "tokens/char_map.h"
#include "tokens/layout.h"
#include "tokens/text_tokens.h"

struct ConversionState;

using TokenHandler = int16_t (*)(ConversionState& s, uint16_t character, uint16_t code);

struct TokenEntry {
    uint16_t character;  // emitted before the handler runs; 0 for none
    uint16_t code;
    TokenHandler handler;
};

// Looked up from the first row; the codes are distinct, so the order only
// matters to a reader holding the table against its source.
// clang-format off
inline constexpr TokenEntry token_table[] = {
    //  character  code   handler
    {0,     12755, end_soft_line},          // SNL
    {0x83,  12744, end_hard_line},          // HNL
    {0x81,  25219, ignore_token},           // CTX
    {0,     20581, ignore_token},           // ECT
    {0x82,  2100,  ignore_token},           // TAB
    {0x84,  13971, add_indent},             // STM
    {0x85,  2692,  ignore_token},           // DTB
    {0,     12962, set_attribute},          // BUL  1
    {0,     12965, set_attribute},          // EUL  0
    {0,     21634, set_attribute},          // BDU  2
    {0,     21637, set_attribute},          // EDU  0
    {0,     19987, set_attribute},          // SPS  3
    {0,     19973, set_attribute},          // EPS  0
    {0,     19539, set_attribute},          // SBS  6
    {0,     19525, set_attribute},          // EBS  0
    {0,     20546, set_attribute},          // BBT  18
    {0,     20549, set_attribute},          // EBT  0
    {0,     17010, set_pitch},              // RSP
    {0,     13938, set_margins},            // RSM
    {0,     2702,  set_tab_stops},          // NTB
    {0,     2707,  set_tab_stops},          // STB
    {0,     16851, break_page},             // SNP
    {0,     16840, break_page},             // HNP
    {0,     24744, put_placeholder_x},      // HEX
    {0,     28872, start_running_text_1},   // HF1
    {0,     29896, start_running_text_2},   // HF2
    {0,     24776, end_running_text},       // HFX
    {0,     18625, put_tab},                // AFR
    {0,     20517, ignore_token},           // EAT
    {0,     19587, ignore_token},           // CDS
    {0,     13410, ignore_token},           // BCM
    {0x83,  2152,  ignore_token},           // HCB
    {0x83,  2163,  ignore_token},           // SCB
    {0x83,  7269,  ignore_token},           // ECG
    {0,     16773, break_page},             // ELP
    {0,     13957, ignore_token},           // ETM
    {0,     17029, break_page},             // ETP
    {0x20,  17000, ignore_token},           // HSP
    {0xAB,  18510, ignore_token},           // NBR
    {0,     13711, ignore_token},           // OLM
    {0x20,  19728, ignore_token},           // PHS
    {0,     14864, put_placeholder_hashes}, // PPN
    {0,     12499, ignore_token},           // SFL
    {0x2D,  3336,  ignore_token},           // HHC
    {0x2D,  12552, end_soft_line},          // HHL
    {0,     3347,  ignore_token},           // SHC
    {0,     12563, end_soft_line},          // SHL
    {0,     15891, ignore_token},           // SPO
    {0,     17043, ignore_token},           // STP
    {0,     19573, put_char_codes},         // UCS
};
// clang-format on
static_assert(sizeof(token_table) / sizeof(token_table[0]) == 50);

constexpr bool token_codes_distinct() {
    for (const TokenEntry& a : token_table) {
        int matches = 0;
        for (const TokenEntry& b : token_table) matches += a.code == b.code ? 1 : 0;
        if (matches != 1) return false;
    }
    return true;
}
static_assert(token_codes_distinct());
