// PLACEHOLDER: replaced by the token dispatcher.
#include "tokens/dispatch.h"
#include "state/conversion_state.h"
int16_t dispatch_token(ConversionState&) { return 5; }
void apply_text_start_rule(ConversionState& s) {
    if (s.text_started == 0 && s.in_running_text_1 == 0 && s.in_running_text_2 == 0) {
        s.text_started = 1;
        s.format_line_pending = 1;
    }
}
