/*
 * Folds graded failures into a first and a pending status, then merges both into one result in
 * which a fatal code outranks warnings.
 */
#include "state/status.h"

#include "state/conversion_state.h"

Status record_status(ConversionState& s, Status code, Grade grade) {
    switch (grade) {
        case Grade::kWarning:
            // With a fatal 4 already held, a warning 12 changes pending_status alone.
            if (!is_fatal(s.first_status)) s.first_status = code;
            s.pending_status = code;
            return kOk;
        case Grade::kWindDown:
            if (!is_fatal(s.first_status)) s.first_status = code;
            s.abort_requested = true;
            return code;
        case Grade::kStopAtOnce:
            break;
    }
    return code;
}

void record_cancel(ConversionState& s) {
    s.abort_requested = true;
}

void clear_pending_status(ConversionState& s) {
    s.pending_status = kOk;
}

Status final_status(ConversionState& s) {
    if (!is_fatal(s.first_status) && s.pending_status != kOk) s.first_status = s.pending_status;
    // Follows the merge so that a pending kReadPastEnd, 5, also comes out as 12.
    if (s.first_status == kReadPastEnd) s.first_status = kStrayByte;
    return static_cast<Status>(s.first_status);
}
