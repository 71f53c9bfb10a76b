// PLACEHOLDER: replaced by the layout handlers.
#include "tokens/layout.h"
#include "state/conversion_state.h"
int16_t set_margins(ConversionState&, uint16_t, uint16_t) { return 0; }
int16_t set_pitch(ConversionState&, uint16_t, uint16_t) { return 0; }
int16_t set_tab_stops(ConversionState&, uint16_t, uint16_t) { return 0; }
int16_t read_tab_stop_chain(ConversionState&, uint16_t) { return 0; }
int16_t read_tab_stop_bitmap(ConversionState&, uint16_t) { return 0; }
