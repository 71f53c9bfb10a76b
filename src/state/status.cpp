#include "state/status.h"

#include "state/conversion_state.h"

int16_t record_status(ConversionState& s, int16_t code) {
    if (!is_fatal(s.first_status)) s.first_status = code;
    if (code == kReadPastEnd || code == kStrayByte) {
        s.pending_status = code;
        return 0;
    }
    s.abort_requested = 1;
    return code;
}
