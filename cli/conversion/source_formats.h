// The formats qlxconv reads, one row each: the name --from takes, the file
// name endings that give it away, and the reader that turns it into the
// document model. Another reader is one more row.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion_options.h"
#include "conversion/input_hints.h"
#include "model.h"

namespace qlxconv {

// What a reader is given.
struct Source {
    const char* format;  // the row's name
    std::string path;    // a private copy of the input, which the reader reads
    std::string name;    // the input as the user named it, for messages
    const SourceOptions* options;
    std::string input;      // the input as given ("-": standard input), for what it names
    bool unpacked = false;  // path holds what the input unpacks to, which is what is read
    // Lines the reader has to say, each a warning: the command says them
    // with the front end's own.
    std::vector<std::string>* warnings = nullptr;
};

// 0 with the document handed to the sink (frontend::send_document hands
// over a whole one), or the exit status with a one-line reason in error.
using ReadSource = int (*)(const Source& s, frontend::DocumentSink& sink, std::string& error);

struct SourceFormat {
    const char* name;
    const char* extensions;  // " .md .markdown ": lower case, each between spaces
    ReadSource read;         // nullptr: the intermediate stream itself, not composed
    // Text the front end decodes itself, so a UTF-16 or UTF-32 one is first
    // made UTF-8 and binary data is refused.
    bool plain_text = false;
};

std::span<const SourceFormat> source_formats();
const SourceFormat* find_format(std::string_view name);  // nullptr when there is none
std::string format_names();                              // "intermediate, text, markdown"

struct FormatGuess {
    const SourceFormat* format;
    const char* from;           // "its name" or "its content"
    bool by_extension = false;  // a known extension gave it: what the user named it for
};

// By the name's extension; for a name without a known one, by the content:
// the first bytes of an .odt, .epub, .docx or .rtf name it, an ESC GS token
// makes it intermediate, text with line ends and no control bytes but a
// text's own (text_may_hold) makes it text, and
// anything else is taken as intermediate: the filter then says what it
// makes of the bytes. A UTF-16 or UTF-32 byte-order mark makes it text.
FormatGuess guess_by_name(const std::string& name);  // format nullptr: look at the content
FormatGuess guess_format(const std::string& name, std::string_view bytes,
                         ByteOrderMark mark = ByteOrderMark::kNone);

}  // namespace qlxconv
