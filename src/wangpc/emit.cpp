// PLACEHOLDER: replaced by text emission.
#include "wangpc/emit.h"
#include "state/conversion_state.h"
void emit_char(ConversionState& s, uint16_t c) { s.last_emitted_char = c; }
void emit_main_char(ConversionState&, uint16_t) {}
void count_run_char(ConversionState&) {}
void build_format_line(ConversionState& s) { s.format_line_pending = 1; }
