#include "wangpc/runs.h"

#include <cstring>

#include "state/conversion_state.h"
#include "wangpc/file_format.h"

namespace {

constexpr uint8_t kFullPiece = 0xFF;  // length byte of a 256-byte piece of a run

// A running text's list is appended after a fresh start pair at the finish and
// followed there by the marker's count (one byte at most: the close that opens
// the record has cleared any pending attribute) and the two closing bytes;
// one byte is left to spare.
constexpr int kRunningRunsRoom = kRunListSize - 6;
// What the 256-byte cuts of a full buffer may still need (a length byte and
// the next piece's attribute byte each), and the first run's attribute byte.
constexpr int kRunningCutReserve = 2 * (kRunningTextSize / kRunListSize) + 1;

// The body's list is closed by the block store before it can fill; a running
// text's only at the finish, so a change of attribute that would leave no room
// for what the finish adds keeps the byte in the open run.
bool has_room_for_change(const ConversionState& s, const RunList& list) {
    if (&list == &s.writer.body) return true;
    return list.end + 2 + kRunningCutReserve <= kRunningRunsRoom;
}

}  // namespace

void append_run_byte(RunList& list, uint8_t byte) {
    if (list.end >= kRunListSize) return;
    list.bytes[list.end++] = byte;
}

void count_run_char_in_full(ConversionState& s, RunList& list) {
    if (s.writer.attr_pending) {
        s.writer.attr_pending = false;
        if (has_room_for_change(s, list)) {
            // A run that is still empty gets no length byte.
            if (list.count > 0)
                append_run_byte(list, static_cast<uint8_t>((list.count - 1) & 0xFF));
            append_run_byte(list, static_cast<uint8_t>(s.writer.attr_value & 0xFF));
            list.count = 1;
            return;
        }
    }
    if (list.count == kPieceLast) {
        append_run_byte(list, kFullPiece);
        list.count = 0;
        return;
    }
    if (list.count == 0) append_run_byte(list, static_cast<uint8_t>(s.writer.attr_value & 0xFF));
    ++list.count;
}

void reset_body_runs(ConversionState& s) {
    RunList& body = s.writer.body;
    std::memset(body.bytes, 0, kRunListSize);
    std::memcpy(body.bytes, kRunListStart, sizeof kRunListStart);
    body.end = sizeof kRunListStart;
    body.count = 0;
    s.writer.attr_value = 0;
    s.writer.attr_pending = false;
}
