// libFuzzer target over the reader of a publication's journal, which a later
// run reads from a dead run's private directory and acts on: what reads as a
// journal reads back as exactly the text it came from (a journal has one
// spelling, so a cut or changed one is never taken for another), and every
// name in it is a plain name, so that undoing it can never reach a file
// outside the directory that holds the private one.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "host/publish_journal.h"

namespace {

[[noreturn]] void broken(const char* what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

bool plain(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<qlxconv::Journal> journal = qlxconv::parse_journal(text);
    if (!journal) return 0;
    if (qlxconv::journal_text(*journal) != text) broken("a journal reads as another text");
    for (const qlxconv::JournalDocument& d : journal->documents) {
        if (!plain(d.staged) || !plain(d.name)) broken("a document's name is not a plain name");
    }
    for (const std::string& name : journal->obsolete) {
        if (!plain(name)) broken("an obsolete file's name is not a plain name");
    }
    return 0;
}
