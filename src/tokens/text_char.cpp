/*
 * Emits single characters the general way, with the text-start check first.
 */
#include "tokens/text_char.h"

#include "state/conversion_state.h"
#include "wangpc/emit.h"

void apply_text_start_rule(ConversionState& s) {
    // Running text leaves started false, so the first body character after it still requests a
    // format line.
    if (s.text.started || s.running[0].active || s.running[1].active) return;
    s.text.started = true;
    s.writer.format_line_pending = 1;
}

void put_token_char_in_full(ConversionState& s, uint16_t c) {
    apply_text_start_rule(s);
    emit_char(s, c);
}

void put_text_char(ConversionState& s, uint16_t c) {
    put_token_char_in_full(s, c);
    s.text.column = static_cast<int16_t>(s.text.column + 1);
}
