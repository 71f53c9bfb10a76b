// The token table: every token the filter knows, one row each, with its
// handler. A token without a row is unlisted and goes to the exception list.
// Each row is the row of format/tokens.h at the same place, which says what
// more than the filter needs of it; the two are held equal below.
#pragma once

#include <cstdint>

#include "format/tokens.h"
#include "input/lexer.h"
#include "tokens/layout.h"
#include "tokens/text_tokens.h"
#include "tokens/token_entry.h"

// Looked up from the first row; the codes are distinct, so the order changes
// nothing that is found. The silent rows, last, are tokens a source may carry
// that have no effect and are never reported; their parameters hold no nested
// tokens, so they end at the first RS.
// clang-format off
inline constexpr TokenEntry token_table[] = {
    //  name   code   character handler                attribute
    {"SNL", 12755, 0,    end_soft_line,          0},
    {"HNL", 12744, 0x83, end_hard_line,          0},
    {"CTX", 25219, 0x81, ignore_token,           0},
    {"ECT", 20581, 0,    ignore_token,           0},
    {"TAB",  2100, 0x82, ignore_token,           0},
    {"STM", 13971, 0x84, add_indent,             0},
    {"DTB",  2692, 0x85, ignore_token,           0},
    {"BUL", 12962, 0,    set_attribute,          1},
    {"EUL", 12965, 0,    set_attribute,          0},
    {"BDU", 21634, 0,    set_attribute,          2},
    {"EDU", 21637, 0,    set_attribute,          0},
    {"SPS", 19987, 0,    set_attribute,          3},
    {"EPS", 19973, 0,    set_attribute,          0},
    {"SBS", 19539, 0,    set_attribute,          6},
    {"EBS", 19525, 0,    set_attribute,          0},
    {"BBT", 20546, 0,    set_attribute,         18},
    {"EBT", 20549, 0,    set_attribute,          0},
    {"RSP", 17010, 0,    set_pitch,              0},
    {"RSM", 13938, 0,    set_margins,            0},
    {"NTB",  2702, 0,    set_tab_stops,          0},
    {"STB",  2707, 0,    set_tab_stops,          0},
    {"SNP", 16851, 0,    break_page,             0},
    {"HNP", 16840, 0,    break_page,             0},
    {"HEX", 24744, 0,    put_placeholder_x,      0},
    {"HF1", 28872, 0,    start_running_text_1,   0},
    {"HF2", 29896, 0,    start_running_text_2,   0},
    {"HFX", 24776, 0,    end_running_text,       0},
    {"AFR", 18625, 0,    put_tab,                0},
    {"EAT", 20517, 0,    ignore_token,           0},
    {"CDS", 19587, 0,    ignore_token,           0},
    {"BCM", 13410, 0,    ignore_token,           0},
    {"HCB",  2152, 0x83, ignore_token,           0},
    {"SCB",  2163, 0x83, ignore_token,           0},
    {"ECG",  7269, 0x83, ignore_token,           0},
    {"ELP", 16773, 0,    break_page,             0},
    {"ETM", 13957, 0,    ignore_token,           0},
    {"ETP", 17029, 0,    break_page,             0},
    {"HSP", 17000, 0x20, ignore_token,           0},
    {"NBR", 18510, 0xAB, ignore_token,           0},
    {"OLM", 13711, 0,    ignore_token,           0},
    {"PHS", 19728, 0x20, ignore_token,           0},
    {"PPN", 14864, 0,    put_placeholder_hashes, 0},
    {"SFL", 12499, 0,    ignore_token,           0},
    {"HHC",  3336, 0x2D, ignore_token,           0},
    {"HHL", 12552, 0x2D, end_soft_line,          0},
    {"SHC",  3347, 0,    ignore_token,           0},
    {"SHL", 12563, 0,    end_soft_line,          0},
    {"SPO", 15891, 0,    ignore_token,           0},
    {"STP", 17043, 0,    ignore_token,           0},
    {"UCS", 19573, 0,    put_char_codes,         0},
    // silent
    {"DCA",  1124, 0,    skip_silent_token,      0},
    {"PIC",  3376, 0,    skip_silent_token,      0},
    {"HFD",  4296, 0,    skip_silent_token,      0},
    {"DID",  4388, 0,    skip_silent_token,      0},
    {"EOD",  4581, 0,    skip_silent_token,      0},
    {"SOD",  4595, 0,    skip_silent_token,      0},
    {"MSD",  4717, 0,    skip_silent_token,      0},
    {"MWD",  4845, 0,    skip_silent_token,      0},
    {"DIF",  6436, 0,    skip_silent_token,      0},
    {"QAH",  8241, 0,    skip_silent_token,      0},
    {"OFH",  8399, 0,    skip_silent_token,      0},
    {"RFH",  8402, 0,    skip_silent_token,      0},
    {"MMH",  8621, 0,    skip_silent_token,      0},
    {"WPH",  8727, 0,    skip_silent_token,      0},
    {"VWH",  8950, 0,    skip_silent_token,      0},
    {"WPI",  9751, 0,    skip_silent_token,      0},
    {"SSI",  9843, 0,    skip_silent_token,      0},
    {"VWI",  9974, 0,    skip_silent_token,      0},
    {"RUL", 12978, 0,    skip_silent_token,      0},
    {"BTO", 16002, 0,    skip_silent_token,      0},
    {"EOP", 16869, 0,    skip_silent_token,      0},
    {"TWP", 17140, 0,    skip_silent_token,      0},
    {"FOR", 18918, 0,    skip_silent_token,      0},
    {"MAS", 19501, 0,    skip_silent_token,      0},
    {"MCS", 19565, 0,    skip_silent_token,      0},
    {"IPS", 19977, 0,    skip_silent_token,      0},
    {"RFT", 20690, 0,    skip_silent_token,      0},
    {"IDV", 22665, 0,    skip_silent_token,      0},
    {"PDV", 22672, 0,    skip_silent_token,      0},
    {"IWV", 23273, 0,    skip_silent_token,      0},
    {"PWV", 23280, 0,    skip_silent_token,      0},
    {"MMW", 23981, 0,    skip_silent_token,      0},
    {"XYW", 24376, 0,    skip_silent_token,      0},
    {"WS4", 32375, 0,    skip_silent_token,      0},
    {"WP5", 33303, 0,    skip_silent_token,      0},
    {"WS5", 33399, 0,    skip_silent_token,      0},
};
// clang-format on
static_assert(sizeof(token_table) / sizeof(token_table[0]) == 50 + 36);

// Names, codes, characters and attributes as the format's own rows give
// them, row for row; the handlers' readings are held against theirs by the
// token tests and by the stream scanner's comparison with the filter.
constexpr bool token_rows_match_format() {
    for (int r = 0; r < kFormatTokenRows; ++r) {
        const TokenEntry& row = token_table[r];
        const FormatToken& format = format_tokens[r];
        for (int i = 0; i < 4; ++i)
            if (row.name[i] != format.name[i]) return false;
        if (row.code != format.code || row.character != format.character ||
            row.attribute != format.attribute)
            return false;
    }
    return true;
}
static_assert(sizeof(token_table) / sizeof(token_table[0]) == kFormatTokenRows);
static_assert(token_rows_match_format());

constexpr bool token_codes_match_names() {
    for (const TokenEntry& row : token_table)
        if (token_code(row.name) != row.code) return false;
    return true;
}
static_assert(token_codes_match_names());

constexpr bool token_codes_distinct() {
    for (const TokenEntry& a : token_table) {
        int matches = 0;
        for (const TokenEntry& b : token_table) matches += a.code == b.code ? 1 : 0;
        if (matches != 1) return false;
    }
    return true;
}
static_assert(token_codes_distinct());
static_assert(token_code("DID") == kLeadingDocumentToken);
