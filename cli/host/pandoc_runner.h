// pandoc as a reader of the formats qlxconv does not read itself: it turns the
// input into its JSON document, which the front end walks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qlxconv {

struct PandocLimits {
    std::string program = "pandoc";  // looked up on PATH unless it holds a '/'
    int time_limit_ms = 120'000;
    // A JSON document this large is no letter or report, and its parsed form
    // takes several times the room; beyond it pandoc is stopped rather than
    // allowed to fill the memory.
    size_t max_output = size_t{256} << 20;
    // Polled while pandoc runs; true stops it (the user's interrupt).
    bool (*cancelled)() = nullptr;
    // Without --sandbox, so that pandoc reads the files a document names
    // (includes, images), resolved from working_directory: only where the
    // user said they trust the input.
    bool trusted = false;
    std::string working_directory;  // empty: ours
};

struct PandocRun {
    bool ok = false;
    std::string json;   // pandoc's standard output
    std::string error;  // one line, when !ok
    // What pandoc warned of while it read, one message each, without its
    // "[WARNING] " mark.
    std::vector<std::string> warnings;
};

// A name pandoc takes for -f: letters first, then letters, digits and the
// extension marks '+', '-' and '_'. Anything else is refused before pandoc
// runs, so that it can never be taken for an option.
bool is_pandoc_format(std::string_view format);

// Runs `pandoc --sandbox -f FORMAT -t json -- INPUT` ("-" reads standard
// input; no --sandbox when limits.trusted) through an argument vector, never
// a shell, in a process group of its own so that a stop reaches whatever it
// started. Writes no file.
PandocRun run_pandoc(std::string_view format, const std::string& input,
                     const PandocLimits& limits = {});

}  // namespace qlxconv
