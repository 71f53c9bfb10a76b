/*
 * Turns the arguments of one command into a CommandLine and writes the options part of its help,
 * both from a single constant table. The parser walks the arguments in order, looks up the row
 * that fits the argument and the command's bit, settles where the value comes from, and lets the
 * row's apply function check and store it. A failing apply only fills in an error text; the parser
 * passes it to usage_error and returns that status at once. Help is made from the same rows, so an
 * option added to the table is parsed and documented together.
 */
#include "command_line.h"

#include <errno.h>

#include <cctype>
#include <cstdlib>

#include "conversion/source_formats.h"
#include "exit_codes.h"
#include "host/messages.h"

namespace qlxconv {

namespace {

// Counted in characters from the start of the line, including the two spaces before the label.
constexpr size_t kHelpColumn = 25;  // where the help text starts after the option's name

// Claims the filter's single extra option. Giving the same kind twice is allowed, and the later
// value then replaces the earlier one; a different kind fails and leaves the first choice as it
// was.
bool set_extra(ConversionOptions& o, ExtraOption kind, std::string& error) {
    if (o.extra != ExtraOption::kNone && o.extra != kind) {
        error =
            "--exceptions, --inline-exceptions and --option exclude each other (the filter "
            "takes one extra option)";
        return false;
    }
    o.extra = kind;
    return true;
}

// Accepts a whole decimal number within 1 to kMaxJobs and leaves jobs untouched otherwise. Empty
// text fails because strtol consumes nothing, "4x" because of what follows the digits, and a
// number too large for a long through errno.
bool parse_jobs(const std::string& text, int& jobs, std::string& error) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise look like a bad number.
    errno = 0;
    long n = strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || n < 1 || n > kMaxJobs) {
        error = "-j needs a number from 1 to " + std::to_string(kMaxJobs) + ", not '" + text + "'";
        return false;
    }
    jobs = static_cast<int>(n);
    return true;
}

// Both bounds are inclusive. n is overwritten even when the result is false, so callers may use it
// only after true.
bool parse_number(const std::string& text, long low, long high, long& n) {
    char* end = nullptr;
    errno = 0;
    n = strtol(text.c_str(), &end, 10);
    return errno == 0 && end != text.c_str() && *end == '\0' && n >= low && n <= high;
}

// Only checks that the name is known and keeps the name itself; the format is not looked up for
// later use here.
bool parse_from(const std::string& v, SourceOptions& o, std::string& error) {
    if (find_format(v) == nullptr) {
        error = "--from needs one of " + format_names() + ", not '" + v + "'";
        return false;
    }
    o.from = v;
    return true;
}

// Margins are columns of the paper, not widths: the filter keeps the line
// between them within 5 to 158 columns wherever it starts, so a right margin
// may stand well past column 158.
constexpr long kMaxMarginColumn = 250;

// Reads "L,R" and stores the two columns only when both are good, so a failure changes neither.
// "10,14" is the narrowest pair for a left margin of 10; "10,13" is refused. In "10,20,30" the
// split is at the first comma, and the rest, "20,30", fails as a number.
bool parse_margins(const std::string& v, SourceOptions& o, std::string& error) {
    size_t comma = v.find(',');
    long left = 0, right = 0;
    // The test for a missing comma has to come first: npos + 1 wraps to 0, and the whole text
    // would be read as the right margin.
    if (comma == std::string::npos ||
        !parse_number(v.substr(0, comma), 1, kMaxMarginColumn, left) ||
        !parse_number(v.substr(comma + 1), 1, kMaxMarginColumn, right) || right < left + 4) {
        error = "--margins needs L,R: the left and right margin columns, 1 to " +
                std::to_string(kMaxMarginColumn) + ", R at least L + 4; not '" + v + "'";
        return false;
    }
    o.left_margin = static_cast<int>(left);
    o.right_margin = static_cast<int>(right);
    return true;
}

// The help text of --pitch spells out this limit, so the two have to change together.
constexpr long kMaxPitch = 6;

// Unlike the margins, 0 is a valid value here.
bool parse_pitch(const std::string& v, SourceOptions& o, std::string& error) {
    long n = 0;
    if (!parse_number(v, 0, kMaxPitch, n)) {
        error = "--pitch needs a pitch selector from 0 to " + std::to_string(kMaxPitch) +
                ", not '" + v + "'";
        return false;
    }
    o.pitch = static_cast<int>(n);
    return true;
}

// A flag's apply ignores its (empty) value.
#define QLXCONV_FLAG(field)                                \
    [](CommandLine& l, const std::string&, std::string&) { \
        field;                                             \
        return true;                                       \
    }

// Each row holds the long name, short name or nullptr, kind of value, the value's name for the
// help, the commands that take it, the apply function and the help text. Rows appear in the help
// in this order, and the first row that fits an argument wins, so two rows of one name, as for
// --verbose, need different command sets. A line break inside a help text is indented later by
// options_help, so the text carries no indentation and no final line break.
constexpr OptionSpec kOptions[] = {
    {"--consume", nullptr, ValueKind::kNone, nullptr, kConversionCommands,
     QLXCONV_FLAG(l.conversion.consume = true),
     "remove INPUT once it has been converted, all of it, with\n"
     "status 0; after any other status, or a document that ended\n"
     "early at a byte 255, INPUT is kept"},
    {"--exceptions", nullptr, ValueKind::kOptional, "PATH", kConversionCommands,
     [](CommandLine& l, const std::string& v, std::string& e) {
         // The claim comes before the path is stored, so a clash does not disturb what an earlier
         // option set. Without "=PATH" the value is empty and an empty path is stored.
         if (!set_extra(l.conversion, ExtraOption::kExceptions, e)) return false;
         l.conversion.exceptions_path = v;
         return true;
     },
     "list tokens the filter cannot convert in an exception list\n"
     "file: PATH, or EXCEPT.LST in the current directory; each\n"
     "conversion that reports a token appends one section"},
    {"--inline-exceptions", nullptr, ValueKind::kNone, nullptr, kConversionCommands,
     [](CommandLine& l, const std::string&, std::string& e) {
         return set_extra(l.conversion, ExtraOption::kInlineExceptions, e);
     },
     "mark such tokens in the document text as <ABC> instead"},
    {"--option", nullptr, ValueKind::kRequired, "OPT", kConversionCommands,
     [](CommandLine& l, const std::string& v, std::string& e) {
         if (!set_extra(l.conversion, ExtraOption::kRaw, e)) return false;
         // Stored as typed; the limits named in the help are not checked here.
         l.conversion.raw_option = v;
         return true;
     },
     "pass OPT to the filter as its extra option, as it stands\n"
     "(for example /PE, /PE=PATH, /PC; not /T=, which would make\n"
     "the filter read another file; any but /PE=PATH at most 79\n"
     "bytes)\n"
     "--exceptions, --inline-exceptions and --option exclude each\n"
     "other: the filter takes one extra option"},
    {"--host-version", nullptr, ValueKind::kRequired, "TEXT", kConversionCommands,
     [](CommandLine& l, const std::string& v, std::string&) {
         l.conversion.host_version = v;
         return true;
     },
     "the version text handed to the filter (it keeps 7 characters;\n"
     "default: empty, which the filter reads as 0)"},
    {"--progress", nullptr, ValueKind::kNone, nullptr, kConversionCommands,
     QLXCONV_FLAG(l.conversion.progress = 1),
     "draw the progress line even when standard error is not a\n"
     "terminal (one line per 10 per cent there)"},
    {"--no-progress", nullptr, ValueKind::kNone, nullptr, kConversionCommands,
     QLXCONV_FLAG(l.conversion.progress = 0), "never draw it (the default off a terminal)"},
    {"--split", nullptr, ValueKind::kNone, nullptr, kConversionCommands,
     QLXCONV_FLAG(l.conversion.split = true),
     "an input longer than the filter's 123 pages becomes several\n"
     "documents, OUTPUT's name with -1, -2, ... before its\n"
     "extension, each with the layout in force where it starts and\n"
     "the input's running texts; not with - as OUTPUT"},
    {"--verbose", "-v", ValueKind::kNone, nullptr, kConversionCommands,
     QLXCONV_FLAG(l.conversion.verbose = true),
     "also report success, the working directory, the library and\n"
     "a format a known extension gives"},
    {"--verbose", "-v", ValueKind::kNone, nullptr, kComposeCommand,
     QLXCONV_FLAG(l.conversion.verbose = true), "also say the format a known extension gives"},
    {"--quiet", "-q", ValueKind::kNone, nullptr,
     kConversionCommands | kComposeCommand | kViewCommand | kExportCommand | kCheckCommand,
     QLXCONV_FLAG(l.conversion.quiet = true),
     "say nothing but failures (no progress line, warnings or\n"
     "notes); a warning still gives its exit status; over -v"},
    {"--library", nullptr, ValueKind::kRequired, "PATH", kConversionCommands,
     [](CommandLine& l, const std::string& v, std::string&) {
         l.conversion.library = v;
         return true;
     },
     "load the filter from PATH instead of libqlx26t.so next to\n"
     "qlxconv or on the system's library search path"},
    {"--force", nullptr, ValueKind::kNone, nullptr, kConvertCommand, QLXCONV_FLAG(l.force = true),
     "write the document to standard output even when that is a\n"
     "terminal; with --split, also replace a file named like a\n"
     "piece that is neither a document nor a piece of an earlier run"},
    {"--from", nullptr, ValueKind::kRequired, "FORMAT", kSourceCommands,
     [](CommandLine& l, const std::string& v, std::string& e) {
         return parse_from(v, l.conversion.source, e);
     },
     "read INPUT as FORMAT: intermediate, text, markdown\n"
     "(GitHub's), commonmark (strict), or through pandoc docx,\n"
     "odt, rtf, html, epub, latex, rst, org, docbook, textile,\n"
     "mediawiki, fb2, opml, ipynb, muse, t2t, csv, gfm or\n"
     "commonmark_x (default: guessed from the file name's\n"
     "extension, and for a name without a known one from the\n"
     "content; a guess from the content is said in one line,\n"
     "one from the extension only with -v)"},
    {"--header", nullptr, ValueKind::kRequired, "TEXT", kSourceCommands,
     [](CommandLine& l, const std::string& v, std::string&) {
         l.conversion.source.header = v;
         // The flag tells an empty header that was asked for, as with "--header=", from no
         // --header at all; the text alone could not.
         l.conversion.source.header_given = true;
         return true;
     },
     "running text 1 of a composed document (over a header the\n"
     "source gives; at most about 970 bytes, cut at a word)"},
    {"--footer", nullptr, ValueKind::kRequired, "TEXT", kSourceCommands,
     [](CommandLine& l, const std::string& v, std::string&) {
         l.conversion.source.footer = v;
         l.conversion.source.footer_given = true;
         return true;
     },
     "running text 2, likewise"},
    {"--margins", nullptr, ValueKind::kRequired, "L,R", kSourceCommands,
     [](CommandLine& l, const std::string& v, std::string& e) {
         return parse_margins(v, l.conversion.source, e);
     },
     "the left and right margin columns of a composed document\n"
     "(default: the filter's 75-column line)"},
    {"--pitch", nullptr, ValueKind::kRequired, "N", kSourceCommands,
     [](CommandLine& l, const std::string& v, std::string& e) {
         return parse_pitch(v, l.conversion.source, e);
     },
     "the pitch selector 0 to 6 of a composed document"},
    {"--reflow", nullptr, ValueKind::kNone, nullptr, kSourceCommands,
     QLXCONV_FLAG(l.conversion.source.reflow = true),
     "text: join the lines between empty lines into paragraphs\n"
     "that wrap (default: every line end stays a line end)"},
    {"--trust-input", nullptr, ValueKind::kNone, nullptr, kSourceCommands,
     QLXCONV_FLAG(l.conversion.source.trust_input = true),
     "formats read through pandoc: let pandoc read the files the\n"
     "document names (includes, images) beside it; without it pandoc\n"
     "runs sandboxed. Only for documents you trust: a document may\n"
     "name any file you can read"},
    {"--out", nullptr, ValueKind::kRequired, "DIR", kBatchCommand,
     [](CommandLine& l, const std::string& v, std::string&) {
         l.out_dir = v;
         return true;
     },
     "the directory for the documents (required)"},
    {"--keep-extension", nullptr, ValueKind::kNone, nullptr, kBatchCommand,
     QLXCONV_FLAG(l.keep_extension = true),
     "name each document after the INPUT's whole file name:\n"
     "notes.md gives DIR/notes.md.wpc, notes.docx DIR/notes.docx.wpc\n"
     "(default: DIR/notes.wpc, so such two refuse the batch)"},
    {"--jobs", "-j", ValueKind::kRequired, "N", kBatchCommand,
     [](CommandLine& l, const std::string& v, std::string& e) { return parse_jobs(v, l.jobs, e); },
     "at most N conversions at once (1 to 64)"},
    {"--text", nullptr, ValueKind::kNone, nullptr, kDumpCommand, QLXCONV_FLAG(l.text = true),
     "only the plain text: the body pages, then the running\n"
     "texts, each under a heading"},
    {"--output", "-o", ValueKind::kRequired, "PATH",
     kComposeCommand | kViewCommand | kExportCommand,
     [](CommandLine& l, const std::string& v, std::string& e) {
         // The parser only makes sure that a value is present, not that it has any characters, so
         // "--output=" and an empty argument after -o both get this far.
         if (v.empty()) {
             e = "-o needs a file name";
             return false;
         }
         l.output = v;
         return true;
     },
     "write to PATH, replaced whole once it is complete\n"
     "(default: standard output)"},
    {"--open", nullptr, ValueKind::kNone, nullptr, kViewCommand, QLXCONV_FLAG(l.open = true),
     "open the page in the desktop's browser (xdg-open); without\n"
     "-o the page is kept in $XDG_CACHE_HOME/qlxconv (~/.cache)"},
    {"--to", nullptr, ValueKind::kRequired, "FORMAT", kExportCommand,
     [](CommandLine& l, const std::string& v, std::string&) {
         // The name is kept unchecked at this stage.
         l.to = v;
         return true;
     },
     "text, markdown or html; with pandoc installed, any format\n"
     "pandoc writes (docx, odt, rtf, ...) made from the html"},
    {"--help", "-h", ValueKind::kNone, nullptr, kEveryCommand, QLXCONV_FLAG(l.help = true),
     "this help"},
};

#undef QLXCONV_FLAG

// A string shorter than the prefix simply compares unequal, so no length check is needed.
bool starts_with(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The row an argument names, and the value attached to it ("--out=x",
// "-j4"); nullptr when no row of the command matches.
const OptionSpec* match(const std::string& arg, unsigned command_bit, std::string& attached,
                        bool& has_attached) {
    // Tries the rows in table order, in each one the exact spellings first and then the forms with
    // an attached value.
    for (const OptionSpec& o : kOptions) {
        // An option of another command is passed over as if it did not exist, so it ends as an
        // unknown option.
        if ((o.commands & command_bit) == 0) continue;
        has_attached = false;
        if (arg == o.name || (o.short_name != nullptr && arg == o.short_name)) return &o;
        // Flags match by their full spelling only: "-qv" is not taken apart into -q and -v.
        if (o.value == ValueKind::kNone) continue;
        // The "=" belongs to the prefix, so that "--output=x" is not mistaken for --out with
        // something attached.
        std::string with_equals = std::string(o.name) + "=";
        if (starts_with(arg, with_equals)) {
            attached = arg.substr(with_equals.size());
            has_attached = true;
            return &o;
        }
        // The joined short form is for required values only. "-j4" gives "4", but "-j=4" gives
        // "=4", which parse_jobs refuses. Long options cannot be caught here, since their second
        // character is another dash.
        if (o.value == ValueKind::kRequired && o.short_name != nullptr &&
            starts_with(arg, o.short_name)) {
            attached = arg.substr(std::string(o.short_name).size());
            has_attached = true;
            return &o;
        }
    }
    return nullptr;
}

std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, which a plain char beyond ASCII may
    // be; hence the cast to unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Builds the left column of the help, showing the value after both spellings: "-j N, --jobs N". An
// optional value appears as "--exceptions[=PATH]", since it can only be attached.
std::string option_label(const OptionSpec& o) {
    std::string value;
    if (o.value == ValueKind::kRequired) value = std::string(" ") + o.value_name;
    if (o.value == ValueKind::kOptional) value = std::string("[=") + o.value_name + "]";
    std::string label = o.name + value;
    if (o.short_name != nullptr) label = o.short_name + value + ", " + label;
    return label;
}

}  // namespace

// The span refers to the table itself, which lives as long as the program, so callers may keep it.
std::span<const OptionSpec> option_table() {
    return kOptions;
}

// Options and operands may be mixed, and options are applied as they are met, so for a repeated
// one the later value usually stands. On an error the parse stops there, and line keeps whatever
// was stored before it; callers should use it only after kExitOk.
int parse_command_line(const char* command, unsigned command_bit, std::vector<std::string> args,
                       CommandLine& line) {
    bool options_done = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and an empty argument count as operands, and so does everything after "--",
        // which is how a file name starting with a dash can be given.
        if (options_done || a.empty() || a[0] != '-' || a == "-") {
            line.operands.push_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
            continue;
        }
        std::string value;
        bool attached = false;
        const OptionSpec* o = match(a, command_bit, value, attached);
        if (o == nullptr) return usage_error(command, "unknown option " + a);
        if (o->value == ValueKind::kNone && attached)
            return usage_error(command, std::string(o->name) + " takes no value");
        if (o->value == ValueKind::kRequired && !attached) {
            // The message repeats the spelling the user typed, -o or --output, rather than the
            // row's long name.
            if (i + 1 == args.size()) return usage_error(command, a + " needs a value");
            // The next argument is taken whatever it looks like, so "-o --" names a file "--" and
            // does not end the options. Advancing i keeps the loop from reading the value again as
            // an argument of its own.
            value = args[++i];
        }
        // An optional value never comes from the next argument: in "--exceptions list.txt" the
        // file name is an operand. An empty value after the "=" has to be refused here, because
        // apply could not tell it from the bare option.
        if (o->value == ValueKind::kOptional && attached && value.empty())
            return usage_error(command, std::string(o->name) + "= needs a " + lower(o->value_name) +
                                            " (or leave out the = for the default)");
        std::string error;
        // Checks on the value's content happen inside apply, which leaves its reason in error when
        // it returns false.
        if (!o->apply(line, value, error)) return usage_error(command, error);
    }
    return kExitOk;
}

// Lists the rows that carry the command's bit, the same test that match uses, so the help shows
// the options the parser will accept for it.
std::string options_help(unsigned command_bit) {
    std::string text = "Options:\n";
    for (const OptionSpec& o : kOptions) {
        if ((o.commands & command_bit) == 0) continue;
        std::string label = "  " + option_label(o);
        // Leaves at least two spaces between label and text. "  -j N, --jobs N" has 16 characters
        // and gets 9 spaces; "  -o PATH, --output PATH" has 24, too many, so its help starts on
        // the next line at the same column.
        label += label.size() + 1 < kHelpColumn ? std::string(kHelpColumn - label.size(), ' ')
                                                : "\n" + std::string(kHelpColumn, ' ');
        text += label;
        for (const char* c = o.help; *c != '\0'; ++c) {
            text += *c;
            // Brings the following line of the help text under the first one.
            if (*c == '\n') text += std::string(kHelpColumn, ' ');
        }
        text += "\n";
    }
    return text;
}

}  // namespace qlxconv
