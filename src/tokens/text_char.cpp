#include "tokens/text_char.h"

#include "state/conversion_state.h"
#include "wangpc/emit.h"

void apply_text_start_rule(ConversionState& s) {
    if (s.text_started == 0 && s.in_running_text_1 == 0 && s.in_running_text_2 == 0) {
        s.text_started = 1;
        s.format_line_pending = 1;
    }
}

void put_text_char(ConversionState& s, uint16_t c) {
    apply_text_start_rule(s);
    emit_char(s, c);
    s.column = static_cast<int16_t>(s.column + 1);
}
