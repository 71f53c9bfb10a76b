/*
 * Builds the help that qlxconv prints. Each subcommand has two fixed texts, an introduction and
 * closing notes, and command_help sets the option list from options_help between them, picked by
 * that command's bit, so option descriptions are not typed here. The main help has no option list
 * and is returned as it stands. Nothing is kept between calls. The prose is plain literals, so
 * apart from the page limits asserted below, a change in behaviour or in a status number has to be
 * carried into it by hand.
 */
#include "help_text.h"

#include "command_line.h"
#include "format/geometry.h"

namespace qlxconv {

namespace {

// The help states the page limits in its prose; a change to them must
// change it too.
static_assert(kPagesAtTheLimit == 123 && kMaxClosedPages == 122,
              "the exit statuses below name the page limits");

// A macro rather than a constant, because only string literals standing side by side are joined at
// compile time, which is how kConvertNotes takes this table in. The numbers are typed out, not
// drawn from exit_codes.h: 13, 64, 65, 69 and 74 have to stay equal to kExitCancelled, kExitUsage,
// kExitDataError, kExitNoLibrary and kExitHostIo.
#define QLXCONV_EXIT_STATUSES                                                                 \
    "Exit status: the filter's status code.\n"                                                \
    "   0  converted\n"                                                                       \
    "   1  the output cannot be created (missing directory, no permission, not a file)\n"     \
    "   2  the intermediate file could not be read\n"                                         \
    "   3  the intermediate file cannot be opened (missing, unreadable)\n"                    \
    "   4  a write to the document or the exception list failed\n"                            \
    "   6  the exception list cannot be opened\n"                                             \
    "   7  a write to the exception list failed\n"                                            \
    "   8  the filter ran out of memory\n"                                                    \
    "  10  a document write wrote nothing: the disk is full\n"                                \
    "  11  warning: the document was cut at the page-index limit (123 pages; 122 composed)\n" \
    "  12  warning: stray bytes (neither text nor tokens) were dropped\n"                     \
    "  13  cancelled (Ctrl-C); no document is left, an earlier OUTPUT is as it was\n"         \
    "  64  the command line cannot work (unknown option, missing operand, ...)\n"             \
    "  65  INPUT is not what it would be read as (compressed other than with gzip,\n"         \
    "      a damaged gzip file, binary data without --from)\n"                                \
    "  69  libqlx26t.so or its entry point QLXT cannot be found\n"                            \
    "  74  qlxconv's own file work failed (private directory, copy, standard output)\n"

// The descriptions start at column 35, counted from 0, and continuation lines carry 35 spaces to
// match. The view line fills its 34 columns and leaves a single space, so a longer synopsis there
// would mean moving the whole column.
constexpr const char kMainHelp[] =
    "Usage: qlxconv COMMAND [ARGUMENTS]\n"
    "\n"
    "Converts text, Markdown and intermediate files (text with ESC GS ... RS tokens)\n"
    "into Wang PC 3.0 documents through the filter library libqlx26t.so, and looks\n"
    "inside the documents.\n"
    "\n"
    "Commands:\n"
    "  convert INPUT OUTPUT [options]   convert one file; - reads standard input or\n"
    "                                   writes standard output\n"
    "  batch --out DIR [-j N] INPUT...  convert many files in parallel worker processes\n"
    "  compose INPUT [-o OUT]           write the intermediate stream of a source alone\n"
    "  dump DOCUMENT [--text]           show a document's structure, or its plain text\n"
    "  check DOCUMENT...                check that documents are well formed\n"
    "                                   (- reads either from standard input)\n"
    "  view DOCUMENT [-o PAGE] [--open] show a document as pages in a browser (HTML)\n"
    "  export DOCUMENT --to FORMAT      its text as text, Markdown, HTML (or, through\n"
    "                                   pandoc, any format pandoc writes)\n"
    "  help [COMMAND]                   show this help, or a command's\n"
    "\n"
    "  qlxconv --help                   this help\n"
    "  qlxconv --version                qlxconv's version and the filter library it loads\n"
    "\n"
    "Run 'qlxconv COMMAND --help' for a command's options and exit statuses.\n";

// Ends with an empty line, because the option list is appended directly after it with no separator
// added by command_help. The other introductions end the same way.
constexpr const char kConvertHelp[] =
    "Usage: qlxconv convert INPUT OUTPUT [options]\n"
    "\n"
    "Converts INPUT into the Wang PC 3.0 document OUTPUT. INPUT is text, Markdown,\n"
    "a document pandoc reads (.docx, .odt, .html, ...) or an intermediate file (see\n"
    "--from); a source that is not an intermediate file is first composed into one,\n"
    "as 'qlxconv compose' shows it, and any character or text it cannot hold is\n"
    "reported in one warning line per kind, with the count and the first place.\n"
    "Text in UTF-16 or UTF-32 with a byte-order mark is decoded; a gzip INPUT is\n"
    "unpacked and read as what it holds (notes.md.gz as Markdown).\n"
    "With - as INPUT the intermediate file is read from standard input; with - as\n"
    "OUTPUT the finished document goes to standard output (nothing goes there when\n"
    "the conversion fails, and not to a terminal without --force).\n"
    "\n"
    "The document is written in a private directory beside OUTPUT and moved over\n"
    "OUTPUT only when it is whole, so Ctrl-C, a full disk or a crash leaves an\n"
    "existing OUTPUT exactly as it was; INPUT is never changed (--consume removes\n"
    "it after a complete conversion).\n"
    "\n"
    "With --split the pieces' names, sizes and digests are kept in OUTPUT.pieces; a\n"
    "later run removes a piece beyond its new last one only when that list proves it\n"
    "is an earlier piece, unchanged, and names every other file it leaves. A piece\n"
    "name holding a file that is neither a document nor such a piece refuses the\n"
    "run before anything is written (--force replaces it).\n"
    "\n";

// Opens with a newline to set itself off from the option list that comes before it. The status
// table is pasted in as part of the same literal, so the array stays a compile-time constant.
constexpr const char kConvertNotes[] =
    "\n"
    "Every status other than 0 prints one message on standard error naming the file\n"
    "concerned and what to do. Arguments that cannot work are refused before the\n"
    "filter is called, with the status the filter would give.\n"
    "\n" QLXCONV_EXIT_STATUSES;

// The collision example follows from the naming rule: dropping the last extension turns both
// notes.md and notes.docx into notes, hence one DIR/notes.wpc. If the naming of batch outputs
// changes, the rule, the example and the --keep-extension names change together.
constexpr const char kBatchHelp[] =
    "Usage: qlxconv batch --out DIR [-j N] [options] INPUT...\n"
    "\n"
    "Converts every INPUT into DIR/NAME.wpc, NAME being the INPUT's file name without\n"
    "its last extension. DIR is created when it does not exist (its parent must).\n"
    "Each conversion runs in a worker process of its own, at most N at a time\n"
    "(default: the number of processors). Two INPUTs that differ only in their\n"
    "extension (notes.md, notes.docx) would both be DIR/notes.wpc and refuse the\n"
    "batch; --keep-extension names the documents DIR/notes.md.wpc and\n"
    "DIR/notes.docx.wpc instead. One progress line shows the whole batch; each\n"
    "member's message is printed when it finishes, and a summary of the statuses\n"
    "at the end (with -q only when a member failed).\n"
    "\n";

// Refers to convert's help for the members' statuses instead of repeating the table, so an edit to
// the table serves both commands. As the text defines it, three inputs ending with 0, 3 and 8 give
// the batch status 3, even if the third finished before the second.
constexpr const char kBatchNotes[] =
    "\n"
    "With --exceptions (or an --option of the /PE forms) each conversion reports into\n"
    "a private list, and the batch appends them to the named list in the order of the\n"
    "inputs, so no section is interleaved or lost.\n"
    "\n"
    "Exit status: 0 only when every conversion succeeded; otherwise the status of the\n"
    "first INPUT (in the order given) that did not, 13 when the batch was cancelled,\n"
    "7 when the exception list could not be appended to, and 64, 69 or 74 as for\n"
    "convert. The statuses of the members are those of 'qlxconv convert --help'.\n";

// The promise about OUT is the one convert makes for OUTPUT: the old file stays until the new one
// is whole. The same promise returns in the notes under status 13, so the two have to agree.
constexpr const char kComposeHelp[] =
    "Usage: qlxconv compose INPUT [-o OUT] [options]\n"
    "\n"
    "Writes the intermediate stream that convert would hand the filter for INPUT\n"
    "(text, Markdown or a document pandoc reads; - reads standard input), for\n"
    "inspection or for another host. Without -o the stream goes to standard output.\n"
    "OUT is replaced only once the whole stream is written; until then, and when\n"
    "composing fails, it is as it was.\n"
    "\n";

// A table of its own, since compose runs no filter and some numbers mean something else here: 1
// includes OUT being INPUT itself, and 11 speaks of text left out rather than of a document cut
// short. The 122 is kMaxClosedPages, which the assertion at the top guards.
constexpr const char kComposeNotes[] =
    "\n"
    "Exit status:\n"
    "   0  composed\n"
    "   1  OUT is INPUT itself, a directory, or not a regular file\n"
    "   2  INPUT could not be read\n"
    "   3  INPUT does not exist or cannot be opened\n"
    "  11  warning: text after the last page a document lists (122) was left out\n"
    "  13  interrupted (Ctrl-C); OUT is as it was\n"
    "  64  the command line cannot work, or INPUT is an intermediate file already\n"
    "  65  INPUT is not what it would be read as (as for convert)\n"
    "  74  the stream could not be written\n";

// Names such as <RETURN> are printed literally as part of the help; they stand for control bytes
// in the dump and are not placeholders for the user to fill in.
constexpr const char kDumpHelp[] =
    "Usage: qlxconv dump DOCUMENT [--text]\n"
    "\n"
    "Shows the structure of a Wang PC 3.0 document: the page index, the block map and\n"
    "each record with its blocks, its text (control bytes named, such as <RETURN>),\n"
    "its format lines drawn as rulers with the pitch and the tab stops, and its\n"
    "attribute runs. Problems found while reading it are listed at the end.\n"
    "DOCUMENT - reads the document from standard input.\n"
    "\n";

// Status 1 covers two outcomes, a document that could not be read and one shown with problems, so
// a script has to look at the output to tell them apart.
constexpr const char kDumpNotes[] =
    "\n"
    "Exit status: 0 when the document was shown, 1 when it could not be read or has\n"
    "problems (it is still shown as far as it goes), 64 on a usage error.\n";

// The quoted forms are the output a script would match on, so the wording here and the lines check
// prints need to stay the same.
constexpr const char kCheckHelp[] =
    "Usage: qlxconv check DOCUMENT...\n"
    "\n"
    "Checks that each DOCUMENT follows every layout rule of a Wang PC 3.0 document\n"
    "(file length, header area, page index, block map tags, block links, one end-of-\n"
    "page marker per record, attribute runs covering the text, format lines).\n"
    "Prints \"DOCUMENT: ok\" or each violation as \"DOCUMENT: violation\".\n"
    "DOCUMENT - reads a document from standard input.\n"
    "\n";

// One bad document decides the status for the whole run: two well-formed documents and one
// unreadable one give 1, which is kExitCheckFailed. The printed lines tell which one it was.
constexpr const char kCheckNotes[] =
    "\n"
    "Exit status: 0 when every document is well formed, 1 when any is not (or cannot\n"
    "be read), 64 on a usage error.\n";

// The attribute numbers are those of the tokens in the intermediate stream, so a reader can match
// the legend to the source. Sums combine: 19 is 18 + 1, bold and underlined.
constexpr const char kViewHelp[] =
    "Usage: qlxconv view DOCUMENT [-o PAGE.html] [--open]\n"
    "\n"
    "Shows a Wang PC 3.0 document as one self-contained HTML page (inline style, no\n"
    "script, nothing fetched): each page a sheet of paper with running text 1 as its\n"
    "header and running text 2 as its footer, each format line drawn as a ruler\n"
    "(a T at each tab stop), the text in a fixed-pitch font wrapped at the ruler's\n"
    "width, tabs and indents at its stops, and the attributes as the tokens that set\n"
    "them are named: 1 underline, 2 double underline, 3 superscript, 6 subscript,\n"
    "18 bold, sums of them combined; a legend lists every attribute used. A page\n"
    "the filter closed because it was full is joined to the next: sheets end only at\n"
    "page breaks. Characters with no one meaning show as their hex code.\n"
    "\n";

// Here 1 means either that nothing was shown, because the header block or page index was
// unreadable, or that a damaged document was shown up to the break. Failing to write the page is
// kept apart as 74, kExitHostIo.
constexpr const char kViewNotes[] =
    "\n"
    "A damaged document is shown as far as it can be read, with a note where it\n"
    "stops; one whose header block or page index cannot be read is refused.\n"
    "\n"
    "Exit status: 0 when the document was shown, 1 when it was refused or is damaged\n"
    "(shown as far as it goes), 64 on a usage error, 74 when the page cannot be\n"
    "written.\n";

// Three formats are written by qlxconv itself and any other name is left to pandoc, which is given
// the html. A change to the html export therefore also reaches docx, odt and the rest.
constexpr const char kExportHelp[] =
    "Usage: qlxconv export DOCUMENT --to FORMAT [-o OUT]\n"
    "\n"
    "Writes the text of a Wang PC 3.0 document in UTF-8. FORMAT is\n"
    "  text      the lines as the view wraps them, header and footer on each page,\n"
    "            a form feed between pages\n"
    "  markdown  paragraphs, underline as *emphasis*, bold as **strong**, double\n"
    "            underline, superscript and subscript as <u>, <sup>, <sub>, the header\n"
    "            and footer as front matter, <!-- pagebreak --> between pages\n"
    "  html      the page of 'qlxconv view' without the sheets\n"
    "or, when pandoc is installed, any output format of pandoc (docx, odt, rtf,\n"
    "latex, ...), which pandoc makes from the html.\n"
    "\n";

// 69 is used here for a missing pandoc, although exit_codes.h describes that value by the filter
// library alone. The two minutes equal the 120'000 ms that ChildLimits has as its default time
// limit; if the limit for pandoc changes, this sentence has to follow.
constexpr const char kExportNotes[] =
    "\n"
    "Exit status: 0 when the text was written, 1 when the document was refused or is\n"
    "damaged (written as far as it goes), 64 on a usage error or a format nobody\n"
    "writes, 69 when the format needs pandoc and it is not installed, 74 when the\n"
    "output cannot be written or pandoc fails (or runs for over two minutes), 13 when\n"
    "Ctrl-C stopped pandoc (nothing is written then).\n";

#undef QLXCONV_EXIT_STATUSES

// Puts the three parts together in the order they are read: usage and description, options, then
// statuses. It adds no newlines, so the spacing rests on the blank line ending intro and the
// newline opening notes.
std::string command_help(const char* intro, unsigned command_bit, const char* notes) {
    return intro + options_help(command_bit) + notes;
}

}  // namespace

// Points at a static array, so the result stays valid for the whole run and must not be freed. The
// other functions return a std::string because their text is only put together when called.
const char* main_help() {
    return kMainHelp;
}
// All three arguments have to belong to the same command. The compiler cannot tell a mix-up:
// kBatchCommand here would build without complaint and list batch's options under convert's usage.
// The same holds for each function below.
std::string convert_help() {
    return command_help(kConvertHelp, kConvertCommand, kConvertNotes);
}
std::string batch_help() {
    return command_help(kBatchHelp, kBatchCommand, kBatchNotes);
}
std::string compose_help() {
    return command_help(kComposeHelp, kComposeCommand, kComposeNotes);
}
std::string dump_help() {
    return command_help(kDumpHelp, kDumpCommand, kDumpNotes);
}
std::string check_help() {
    return command_help(kCheckHelp, kCheckCommand, kCheckNotes);
}

std::string view_help() {
    return command_help(kViewHelp, kViewCommand, kViewNotes);
}
std::string export_help() {
    return command_help(kExportHelp, kExportCommand, kExportNotes);
}

}  // namespace qlxconv
