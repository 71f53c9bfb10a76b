#include "help_text.h"

#include <cstdio>

#include "exit_codes.h"

namespace qlxconv {

namespace {

#define QLXCONV_CONVERSION_OPTIONS                                                             \
    "  --consume              hand INPUT itself to the filter, which deletes it when it\n"     \
    "                         has finished (without it a private copy is converted and\n"      \
    "                         INPUT is never touched); INPUT is then at most 76 bytes\n"       \
    "  --exceptions[=PATH]    list tokens the filter cannot convert in an exception list\n"    \
    "                         file: PATH, or EXCEPT.LST in the current directory; each\n"      \
    "                         conversion that reports a token appends one section\n"           \
    "  --inline-exceptions    mark such tokens in the document text as <ABC> instead\n"        \
    "  --option OPT           pass OPT to the filter as its extra option, as it stands\n"      \
    "                         (for example /PE, /PE=PATH, /PC; at most 79 bytes; not\n"        \
    "                         /T=, which would make the filter read another file)\n"           \
    "                         --exceptions, --inline-exceptions and --option exclude each\n"   \
    "                         other: the filter takes one extra option\n"                      \
    "  --host-version TEXT    the version text handed to the filter (it keeps 7 characters;\n" \
    "                         default: empty, which the filter reads as 0)\n"                  \
    "  --progress             draw the progress line even when standard error is not a\n"      \
    "                         terminal (one line per 10 per cent there)\n"                     \
    "  --no-progress          never draw it (the default off a terminal)\n"                    \
    "  -v, --verbose          also report success, the working directory and the library\n"    \
    "  --library PATH         load the filter from PATH instead of libqlx26t.so next to\n"     \
    "                         qlxconv or on the system's library search path\n"

#define QLXCONV_EXIT_STATUSES                                                                     \
    "Exit status: the filter's status code.\n"                                                    \
    "   0  converted\n"                                                                           \
    "   1  the output cannot be created (missing directory, no permission, path over 79 bytes)\n" \
    "   2  the intermediate file could not be read\n"                                             \
    "   3  the intermediate file cannot be opened (missing, unreadable, path too long)\n"         \
    "   4  a write to the document or the exception list failed\n"                                \
    "   6  the exception list cannot be opened\n"                                                 \
    "   7  a write to the exception list failed\n"                                                \
    "   8  the filter ran out of memory\n"                                                        \
    "  10  a document write wrote nothing: the disk is full\n"                                    \
    "  11  warning: the document was cut at the page-index limit (123 pages)\n"                   \
    "  12  warning: stray bytes (neither text nor tokens) were dropped\n"                         \
    "  13  cancelled (Ctrl-C); no document is left\n"                                             \
    "  64  the command line cannot work (unknown option, missing operand, ...)\n"                 \
    "  69  libqlx26t.so or its entry point QLXT cannot be found\n"                                \
    "  74  qlxconv's own file work failed (temporary copy, standard output)\n"

constexpr const char kMainHelp[] =
    "Usage: qlxconv COMMAND [ARGUMENTS]\n"
    "\n"
    "Converts intermediate files (text with ESC GS ... RS tokens) into Wang PC 3.0\n"
    "documents through the filter library libqlx26t.so, and looks inside the documents.\n"
    "\n"
    "Commands:\n"
    "  convert INPUT OUTPUT [options]   convert one file; - reads standard input or\n"
    "                                   writes standard output\n"
    "  batch --out DIR [-j N] INPUT...  convert many files in parallel worker processes\n"
    "  dump DOCUMENT [--text]           show a document's structure, or its plain text\n"
    "  check DOCUMENT...                check that documents are well formed\n"
    "  help [COMMAND]                   show this help, or a command's\n"
    "\n"
    "  qlxconv --help                   this help\n"
    "  qlxconv --version                qlxconv's own version\n"
    "\n"
    "Run 'qlxconv COMMAND --help' for a command's options and exit statuses.\n";

constexpr const char kConvertHelp[] =
    "Usage: qlxconv convert INPUT OUTPUT [options]\n"
    "\n"
    "Converts the intermediate file INPUT into the Wang PC 3.0 document OUTPUT.\n"
    "With - as INPUT the intermediate file is read from standard input; with - as\n"
    "OUTPUT the finished document goes to standard output (nothing goes there when\n"
    "the conversion fails). OUTPUT is at most 79 bytes. Ctrl-C cancels the\n"
    "conversion: the filter stops cleanly and no document is left.\n"
    "\n"
    "Options:\n" QLXCONV_CONVERSION_OPTIONS
    "  -h, --help             this help\n"
    "\n"
    "Every status other than 0 prints one message on standard error naming the file\n"
    "concerned and what to do. Arguments that cannot work are refused before the\n"
    "filter is called, with the status the filter would give.\n"
    "\n" QLXCONV_EXIT_STATUSES;

constexpr const char kBatchHelp[] =
    "Usage: qlxconv batch --out DIR [-j N] [options] INPUT...\n"
    "\n"
    "Converts every INPUT into DIR/NAME.wpc, NAME being the INPUT's file name without\n"
    "its last extension. DIR is created when it does not exist (its parent must).\n"
    "Each conversion runs in a worker process of its own, at most N at a time\n"
    "(default: the number of processors). One progress line shows the whole batch;\n"
    "each member's message is printed when it finishes, and a summary of the\n"
    "statuses at the end.\n"
    "\n"
    "Options:\n"
    "  --out DIR              the directory for the documents (required)\n"
    "  -j N, --jobs N         at most N conversions at once (1 to 64)\n" QLXCONV_CONVERSION_OPTIONS
    "  -h, --help             this help\n"
    "\n"
    "With --exceptions (or an --option of the /PE forms) each conversion reports into\n"
    "a private list, and the batch appends them to the named list in the order of the\n"
    "inputs, so no section is interleaved or lost.\n"
    "\n"
    "Exit status: 0 only when every conversion succeeded; otherwise the status of the\n"
    "first INPUT (in the order given) that did not, 13 when the batch was cancelled,\n"
    "7 when the exception list could not be appended to, and 64, 69 or 74 as for\n"
    "convert. The statuses of the members are those of 'qlxconv convert --help'.\n";

constexpr const char kDumpHelp[] =
    "Usage: qlxconv dump DOCUMENT [--text]\n"
    "\n"
    "Shows the structure of a Wang PC 3.0 document: the page index, the block map and\n"
    "each record with its blocks, its text (control bytes named, such as <RETURN>),\n"
    "its format lines drawn as rulers with the pitch and the tab stops, and its\n"
    "attribute runs. Problems found while reading it are listed at the end.\n"
    "\n"
    "Options:\n"
    "  --text                 only the plain text: the body pages, then the running\n"
    "                         texts, each under a heading\n"
    "  -h, --help             this help\n"
    "\n"
    "Exit status: 0 when the document was shown, 1 when it could not be read or has\n"
    "problems (it is still shown as far as it goes), 64 on a usage error.\n";

constexpr const char kCheckHelp[] =
    "Usage: qlxconv check DOCUMENT...\n"
    "\n"
    "Checks that each DOCUMENT follows every layout rule of a Wang PC 3.0 document\n"
    "(file length, header area, page index, block map tags, block links, one end-of-\n"
    "page marker per record, attribute runs covering the text, format lines).\n"
    "Prints \"DOCUMENT: ok\" or each violation as \"DOCUMENT: violation\".\n"
    "\n"
    "Options:\n"
    "  -h, --help             this help\n"
    "\n"
    "Exit status: 0 when every document is well formed, 1 when any is not (or cannot\n"
    "be read), 64 on a usage error.\n";

#undef QLXCONV_CONVERSION_OPTIONS
#undef QLXCONV_EXIT_STATUSES

}  // namespace

const char* main_help() {
    return kMainHelp;
}
const char* convert_help() {
    return kConvertHelp;
}
const char* batch_help() {
    return kBatchHelp;
}
const char* dump_help() {
    return kDumpHelp;
}
const char* check_help() {
    return kCheckHelp;
}

int usage_error(const std::string& command, const std::string& message) {
    fprintf(stderr, "qlxconv %s: %s\nRun 'qlxconv %s --help' for its usage.\n", command.c_str(),
            message.c_str(), command.c_str());
    return kExitUsage;
}

}  // namespace qlxconv
