/*
 * Turns a Journal into text and back: a header, a line per document, a line per obsolete name,
 * then an end line with both counts. Each take function matches one piece at the front of a shared
 * view and moves the view past it, so the parser chains them in the order journal_text writes. A
 * failed chain may leave the view and its outputs half changed; parse_journal then drops the whole
 * result.
 */
#include "host/publish_journal.h"

#include <charconv>

namespace qlxconv {

namespace {

constexpr std::string_view kHeader = "qlxconv publication journal 1\n";

void put_number(std::string& out, uint64_t v) {
    out += std::to_string(v);
}

// Length first: a file's name may hold spaces and line ends.
void put_name(std::string& out, const std::string& name) {
    put_number(out, name.size());
    out += ':';
    out += name;
}

// A mismatch leaves the view where it was, so parse_journal's loops can test for one keyword and
// go on to the next.
bool take(std::string_view& at, std::string_view what) {
    if (at.substr(0, what.size()) != what) return false;
    at.remove_prefix(what.size());
    return true;
}

// Decimal without leading zeros, so that a journal has one spelling and
// reads back exactly as written.
bool take_number(std::string_view& at, uint64_t& v) {
    // "0 " passes and "07" does not. A sign or a value too large for 64 bits is refused by
    // from_chars below.
    if (at.empty() || (at[0] == '0' && at.size() > 1 && at[1] >= '0' && at[1] <= '9')) return false;
    auto [end, ec] = std::from_chars(at.data(), at.data() + at.size(), v);
    if (ec != std::errc() || end == at.data()) return false;
    at.remove_prefix(static_cast<size_t>(end - at.data()));
    return true;
}

// roll_back joins these names to a directory, so a slash or ".." would lead out of it, and a NUL
// would cut the path short. The explicit length 2 keeps the NUL in the searched set.
bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool take_name(std::string_view& at, std::string& name) {
    uint64_t n = 0;
    // The length is checked against what is left after the colon; a larger one would make
    // remove_prefix run past the end. "5:a b.c" gives "a b.c".
    if (!take_number(at, n) || !take(at, ":") || n > at.size()) return false;
    name.assign(at.substr(0, n));
    at.remove_prefix(n);
    return is_plain_name(name);
}

bool take_field(std::string_view& at, uint64_t& v) {
    return take_number(at, v) && take(at, " ");
}

bool take_document(std::string_view& at, JournalDocument& d) {
    uint64_t had_old = 0;
    FileIdentity& id = d.identity;
    if (!take_field(at, had_old) || had_old > 1 || !take_field(at, id.dev) ||
        !take_field(at, id.ino) || !take_field(at, id.size) || !take_field(at, id.mtime_ns))
        return false;
    d.had_old = had_old == 1;
    return take_name(at, d.staged) && take(at, " ") && take_name(at, d.name) && take(at, "\n");
}

}  // namespace

// The index is the document's place in the journal. publish and roll_back both build the name from
// it, so the order of entries must survive the round trip.
std::string old_copy_name(size_t i) {
    return "old-" + std::to_string(i);
}

std::string obsolete_copy_name(size_t j) {
    return "obsolete-" + std::to_string(j);
}

std::string journal_text(const Journal& journal) {
    std::string out(kHeader);
    for (const JournalDocument& d : journal.documents) {
        out += "document ";
        put_number(out, d.had_old ? 1 : 0);
        for (uint64_t v : {d.identity.dev, d.identity.ino, d.identity.size, d.identity.mtime_ns}) {
            out += ' ';
            put_number(out, v);
        }
        out += ' ';
        put_name(out, d.staged);
        out += ' ';
        put_name(out, d.name);
        out += '\n';
    }
    for (const std::string& name : journal.obsolete) {
        out += "obsolete ";
        put_name(out, name);
        out += '\n';
    }
    // Last, with the counts: a journal cut anywhere lacks it.
    out += "end ";
    put_number(out, journal.documents.size());
    out += ' ';
    put_number(out, journal.obsolete.size());
    out += '\n';
    return out;
}

std::optional<Journal> parse_journal(std::string_view text) {
    std::string_view at = text;
    if (!take(at, kHeader)) return std::nullopt;
    Journal j;
    while (take(at, "document ")) {
        JournalDocument d;
        if (!take_document(at, d)) return std::nullopt;
        j.documents.push_back(std::move(d));
    }
    while (take(at, "obsolete ")) {
        std::string name;
        if (!take_name(at, name) || !take(at, "\n")) return std::nullopt;
        j.obsolete.push_back(std::move(name));
    }
    uint64_t documents = 0, obsolete = 0;
    // The last line break counts too: "end 1 12\n" cut to "end 1 1" still has two numbers but is
    // refused.
    if (!take(at, "end ") || !take_number(at, documents) || !take(at, " ") ||
        !take_number(at, obsolete) || !take(at, "\n") || !at.empty() ||
        documents != j.documents.size() || obsolete != j.obsolete.size())
        return std::nullopt;
    return j;
}

}  // namespace qlxconv
