#include "split_scan.h"

#include <algorithm>

namespace qlxconv {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kGs = 0x1D;
constexpr uint8_t kRs = 0x1E;
constexpr uint8_t kEndOfDocument = 0xFF;  // the filter reads nothing after it
constexpr size_t kTokenHeader = 5;        // ESC, GS and the three name bytes

// The filter's token code, including its sign spill for bytes outside A..Z,
// so that a malformed name is never taken for one of the tokens below.
constexpr uint16_t token_code(uint8_t b0, uint8_t b1, uint8_t b2) {
    int16_t v = static_cast<int16_t>((b0 - 64) | ((b1 - 64) * 32));
    int index = 0;
    if (b2 >= 'A' && b2 <= 'Z') index = b2 - 64;
    if (b2 >= '0' && b2 <= '9') index = 27 + (b2 - '0');
    return static_cast<uint16_t>(v | static_cast<int16_t>(index << 10));
}

constexpr uint16_t code_of(const char (&name)[4]) {
    return token_code(static_cast<uint8_t>(name[0]), static_cast<uint8_t>(name[1]),
                      static_cast<uint8_t>(name[2]));
}

enum class Role : uint8_t {
    kHardLineEnd,
    kSoftLineEnd,
    kMargins,
    kPitch,
    kTabStops,
    kRunningText1,
    kRunningText2,
    kEndRunningText,
    kLeadingToken,
};

struct TokenRole {
    uint16_t code;
    Role role;
};

constexpr TokenRole token_roles[] = {
    {12744, Role::kHardLineEnd},  {12755, Role::kSoftLineEnd},    {12552, Role::kSoftLineEnd},
    {12563, Role::kSoftLineEnd},  {13938, Role::kMargins},        {17010, Role::kPitch},
    {2702, Role::kTabStops},      {2707, Role::kTabStops},        {28872, Role::kRunningText1},
    {29896, Role::kRunningText2}, {24776, Role::kEndRunningText}, {4388, Role::kLeadingToken},
};
// The tab-stop chain takes this token only right after a tab-stop token.
constexpr uint16_t kTabChainToken = 20564;

static_assert(code_of("HNL") == 12744);
static_assert(code_of("RSM") == 13938);
static_assert(code_of("HF1") == 28872);
static_assert(code_of("HFX") == 24776);
static_assert(code_of("TBT") == kTabChainToken);
static_assert(code_of("DID") == 4388);

const TokenRole* role_of(uint16_t code) {
    for (const TokenRole& r : token_roles) {
        if (r.code == code) return &r;
    }
    return nullptr;
}

bool is_printable(uint8_t b) {
    return b >= 0x20 && b <= 0x7F;
}

class Scanner {
  public:
    explicit Scanner(std::span<const uint8_t> s) : s_(s) {}

    SplitScan run() {
        size_t i = 0;
        while (i < s_.size()) {
            uint8_t b = s_[i];
            if (b == kEndOfDocument) break;
            if (b == kEsc) {
                i = token(i);
                continue;
            }
            if (is_printable(b))
                text(i, b);
            else
                previous_was_space_ = false;
            ++i;
        }
        out_.document_end = std::min(i, s_.size());
        // A piece that began at the byte 255 would be an empty document.
        while (!out_.cuts.empty() && out_.cuts.back().offset >= out_.document_end)
            out_.cuts.pop_back();
        return std::move(out_);
    }

  private:
    // A whole token start at i: ESC, GS and three name bytes.
    bool has_header(size_t i) const {
        return i + kTokenHeader <= s_.size() && s_[i] == kEsc && s_[i + 1] == kGs;
    }

    uint16_t code_at(size_t i) const { return token_code(s_[i + 2], s_[i + 3], s_[i + 4]); }

    // Handlers that read parameters end at the first RS; the others skip
    // nested tokens. Where the two could differ on odd input, taking the
    // later end only ever loses a cut point, never splits a token.
    size_t end_at_first_rs(size_t from) const {
        while (from < s_.size() && s_[from] != kRs) ++from;
        return from < s_.size() ? from + 1 : from;
    }

    size_t end_nested(size_t from) {
        int depth = 1;
        ended_by_rs_ = true;
        for (; from < s_.size(); ++from) {
            if (s_[from] == kEsc) ++depth;
            if (s_[from] == kRs && --depth <= 0) return from + 1;
        }
        ended_by_rs_ = false;
        return from;
    }

    bool in_running_text() const { return in_text_1_ || in_text_2_; }

    void add_cut(size_t at, CutKind kind) {
        if (at == 0 || in_running_text()) return;
        // At the start of a file the leading document token is read by other
        // rules (nested tokens counted) than in the body; a piece must not
        // begin where the two could differ.
        if (has_header(at) && code_at(at) == code_of("DID")) return;
        out_.cuts.push_back({at, kind});
    }

    void text(size_t i, uint8_t b) {
        if (b != ' ' && previous_was_space_) add_cut(i, CutKind::kWord);
        previous_was_space_ = b == ' ';
    }

    size_t token(size_t i) {
        previous_was_space_ = false;
        if (i + 1 >= s_.size()) return s_.size();
        if (s_[i + 1] != kGs) return i + 2;  // the filter drops both bytes
        if (i + kTokenHeader > s_.size()) return s_.size();
        const TokenRole* r = role_of(code_at(i));
        if (r == nullptr) return end_nested(i + kTokenHeader);
        switch (r->role) {
            case Role::kMargins:
                return layout(out_.margins, current_.margins, i);
            case Role::kPitch:
                return layout(out_.pitches, current_.pitch, i);
            case Role::kTabStops:
                return tab_chain(i);
            default:
                break;
        }
        size_t end = end_nested(i + kTokenHeader);
        switch (r->role) {
            case Role::kHardLineEnd:
                add_cut(end, CutKind::kLineEnd);
                break;
            case Role::kSoftLineEnd:
                add_cut(end, CutKind::kWord);
                break;
            case Role::kRunningText1:
                start_running_text(in_text_1_, seen_1_, i);
                break;
            case Role::kRunningText2:
                start_running_text(in_text_2_, seen_2_, i);
                break;
            case Role::kEndRunningText:
                end_running_text(end);
                break;
            default:
                break;
        }
        return end;
    }

    size_t layout(std::vector<ByteRange>& all, ByteRange& current, size_t i) {
        size_t end = end_at_first_rs(i + kTokenHeader);
        current = {i, end};
        all.push_back(current);
        return end;
    }

    // Each bitmap token of the chain replaces the stops before it; the chain
    // token between them only rides along.
    size_t tab_chain(size_t i) {
        size_t end = layout(out_.tab_stops, current_.tab_stops, i);
        while (has_header(end)) {
            uint16_t next = code_at(end);
            const TokenRole* r = role_of(next);
            if (next == kTabChainToken) {
                end = end_at_first_rs(end + kTokenHeader);
            } else if (r != nullptr && r->role == Role::kTabStops) {
                end = layout(out_.tab_stops, current_.tab_stops, end);
            } else {
                break;
            }
        }
        return end;
    }

    // Only the first start of each kind counts; later ones leave their text
    // in the body, in one document as in pieces.
    void start_running_text(bool& in_text, bool& seen, size_t i) {
        if (seen) return;
        seen = true;
        in_text = true;
        out_.running_texts.push_back({{i, s_.size()}, current_, false});
    }

    void end_running_text(size_t end) {
        in_text_1_ = false;
        in_text_2_ = false;
        // An end token cut short by the end of the input swallows whatever
        // would follow it; such a running text cannot be given again.
        if (!ended_by_rs_) return;
        for (RunningTextSpan& t : out_.running_texts) {
            if (t.closed) continue;
            t.bytes.end = end;
            t.closed = true;
        }
    }

    std::span<const uint8_t> s_;
    SplitScan out_;
    LayoutInForce current_;
    bool in_text_1_ = false;
    bool in_text_2_ = false;
    bool seen_1_ = false;
    bool seen_2_ = false;
    bool previous_was_space_ = false;
    bool ended_by_rs_ = false;  // the last nested skip met its closing RS
};

ByteRange last_before(const std::vector<ByteRange>& all, size_t offset) {
    auto it = std::upper_bound(all.begin(), all.end(), offset,
                               [](size_t o, const ByteRange& r) { return o < r.end; });
    if (it == all.begin()) return {};
    return *(it - 1);
}

void append(std::string& out, std::span<const uint8_t> stream, ByteRange r) {
    out.append(reinterpret_cast<const char*>(stream.data()) + r.begin, r.end - r.begin);
}

// Tab stops first: a tab-stop token looks ahead for its chain, and what
// follows it here is always another layout token or nothing.
void append_layout(std::string& out, std::span<const uint8_t> stream, const LayoutInForce& l) {
    append(out, stream, l.tab_stops);
    append(out, stream, l.pitch);
    append(out, stream, l.margins);
}

// The running texts that pass the test, each after the layout in force
// where it began, in stream order.
template <typename Test>
std::string running_texts(const SplitScan& scan, std::span<const uint8_t> stream, Test wanted) {
    std::string out;
    size_t written_to = 0;
    for (const RunningTextSpan& t : scan.running_texts) {
        if (!t.closed || !wanted(t)) continue;
        // Two running texts can share an end token; their bytes overlap.
        if (t.bytes.begin < written_to) {
            if (t.bytes.end > written_to) append(out, stream, {written_to, t.bytes.end});
        } else {
            append_layout(out, stream, t.layout);
            append(out, stream, t.bytes);
        }
        written_to = std::max(written_to, t.bytes.end);
    }
    return out;
}

}  // namespace

SplitScan scan_for_split(std::span<const uint8_t> stream) {
    return Scanner(stream).run();
}

LayoutInForce layout_before(const SplitScan& scan, size_t offset) {
    return {last_before(scan.margins, offset), last_before(scan.pitches, offset),
            last_before(scan.tab_stops, offset)};
}

std::string piece_preamble(const SplitScan& scan, std::span<const uint8_t> stream, size_t offset) {
    std::string out = running_texts(
        scan, stream, [offset](const RunningTextSpan& t) { return t.bytes.end <= offset; });
    append_layout(out, stream, layout_before(scan, offset));
    return out;
}

std::string piece_postscript(const SplitScan& scan, std::span<const uint8_t> stream,
                             size_t offset) {
    return running_texts(scan, stream,
                         [offset](const RunningTextSpan& t) { return t.bytes.begin >= offset; });
}

}  // namespace qlxconv
