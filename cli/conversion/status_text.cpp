/*
 * Turns a filter status into text: a short name, a phrase for counted summaries, or a full message
 * with advice. Names and phrases come from one table that is searched by status, while the full
 * messages come from a separate switch that fills in the file names of a StatusContext. When the
 * output could not be created, the file system is examined afterwards to find a likely cause. A
 * small set of statuses counts as warnings, and that set also decides which documents are usable.
 */
#include "conversion/status_text.h"
#include "format/geometry.h"

#include <unistd.h>

#include "host/host_files.h"
#include "qlx26t.h"

namespace qlxconv {

namespace {

// A status's short name, and what one file and what several files with it
// did, for a summary that counts them: "1 could not be opened", "2 could
// not be opened".
struct StatusWords {
    int status;
    const char* name;
    // The phrase follows a number, so one and many differ where English needs it: "1 read past its
    // end", but "3 read past their ends".
    const char* one;
    const char* many;
};

// Rows are found by their status, so their order has no effect. A new status needs a row here and
// a case in status_message; without the row it is called "unknown status", and unless is_warning
// lists it too, its document counts as unusable.
constexpr StatusWords status_words[] = {
    {QLXT_OK, "ok", "converted", "converted"},
    {QLXT_CANNOT_CREATE_OUTPUT, "cannot create output", "whose document could not be created",
     "whose documents could not be created"},
    {QLXT_READ_ERROR, "read error", "could not be read", "could not be read"},
    {QLXT_CANNOT_OPEN_INPUT, "cannot open input", "could not be opened", "could not be opened"},
    {QLXT_WRITE_FAILED, "write failed", "whose document could not be written",
     "whose documents could not be written"},
    {QLXT_READ_PAST_END, "read past end", "read past its end", "read past their ends"},
    {QLXT_CANNOT_OPEN_EXCEPTION_LIST, "cannot open exception list",
     "could not open the exception list", "could not open the exception list"},
    {QLXT_EXCEPTION_LIST_WRITE_FAILED, "exception list write failed",
     "could not write the exception list", "could not write the exception list"},
    {QLXT_OUT_OF_MEMORY, "out of memory", "ran the filter out of memory",
     "ran the filter out of memory"},
    {QLXT_WROTE_NOTHING, "disk full", "found the disk full", "found the disk full"},
    {QLXT_PAGE_INDEX_FULL, "truncated at page limit", "cut at the page limit",
     "cut at the page limit"},
    {QLXT_STRAY_BYTE, "stray bytes dropped", "with stray bytes dropped",
     "with stray bytes dropped"},
    {QLXT_CANCELLED, "cancelled", "cancelled", "cancelled"},
};

// Gives nullptr for a status without a row, which both callers turn into a wording of their own.
const StatusWords* words_of(int status) {
    for (const StatusWords& w : status_words) {
        if (w.status == status) return &w;
    }
    return nullptr;
}

// Why the output could not be created, found by looking at the path after
// the filter refused it.
std::string output_problem(const StatusContext& c) {
    // This is the path the filter was given, not c.output, which may read "standard output". The
    // tests run from the outside in: for "out/a.wpc" the directory "out" must exist and be a
    // directory before the file itself is looked at, so the first obstacle is the one named.
    const std::string& path = c.output_path;
    std::string dir = parent_directory(path);
    if (!path_exists(dir))
        return "the directory " + dir + " does not exist; create it or choose another output path";
    if (!is_directory(dir)) return dir + " is not a directory; choose another output path";
    if (is_directory(path)) return "it is a directory; name a file instead";
    // Creating a file needs write permission on the directory, and replacing an existing one needs
    // it on that file as well, so either refusal gives this answer.
    if (access(dir.c_str(), W_OK) != 0 || (path_exists(path) && access(path.c_str(), W_OK) != 0))
        return "permission denied; choose a place you may write to";
    return "check that " + dir + " is on a file system that takes ordinary files";
}

std::string exception_list_name(const StatusContext& c) {
    return c.exception_list.empty() ? "the exception list"
                                    : "the exception list " + c.exception_list;
}

}  // namespace

std::string split_advice(const StatusContext& c) {
    // --split needs a file name to number its documents after, and check_output refuses it
    // together with "-", so this advice has to ask for a file first.
    if (c.to_stdout)
        return "convert it to a file with --split to get all of it in several documents";
    return "convert again with --split to get all of it in several documents named like " +
           c.output + " with -1, -2, ... before the extension";
}

bool is_warning(int status) {
    return status == QLXT_PAGE_INDEX_FULL || status == QLXT_STRAY_BYTE ||
           status == QLXT_READ_PAST_END;
}

// run_convert_job copies a document to standard output only when this is true, so adding a status
// to is_warning also lets its document through.
bool leaves_usable_document(int status) {
    return status == QLXT_OK || is_warning(status);
}

const char* status_name(int status) {
    const StatusWords* w = words_of(status);
    return w != nullptr ? w->name : "unknown status";
}

std::string files_with_status(int status, size_t count) {
    const StatusWords* w = words_of(status);
    // A count of 0 takes the plural form, as in "0 could not be opened".
    const char* what = w == nullptr ? "with an unknown status" : count == 1 ? w->one : w->many;
    return std::to_string(count) + " " + what;
}

std::string status_message(int status, const StatusContext& c) {
    // Nothing partial is ever published, so a failure never leaves one.
    const std::string incomplete = c.to_stdout ? "; nothing was written to standard output"
                                               : "; " + c.output +
                                                     " was not written (a file of that name "
                                                     "from before is left as it was)";
    // The cases that append incomplete are failures met after the conversion began. The two
    // "cannot open" cases leave it out, and the warnings instead say what the document lacks.
    switch (status) {
        case QLXT_OK:
            return "";
        case QLXT_CANNOT_CREATE_OUTPUT:
            return "cannot create " + c.output + ": " + output_problem(c);
        case QLXT_READ_ERROR:
            return "reading " + c.input +
                   " failed part way; check the file and the device it is on and convert again" +
                   incomplete;
        case QLXT_CANNOT_OPEN_INPUT:
            return "cannot open " + c.input +
                   "; check that it exists, is readable and is not locked by another program";
        case QLXT_WRITE_FAILED:
            return "a write to " + c.output + " or " + exception_list_name(c) +
                   " failed; check free space and permissions" + incomplete;
        case QLXT_CANNOT_OPEN_EXCEPTION_LIST:
            return "cannot open " + exception_list_name(c) +
                   "; check that its directory exists, that you may write there and that no "
                   "other conversion is using it";
        case QLXT_EXCEPTION_LIST_WRITE_FAILED:
            return "writing to " + exception_list_name(c) +
                   " failed, so the conversion stopped; check free space" + incomplete;
        case QLXT_OUT_OF_MEMORY:
            return "the filter ran out of its working memory while converting " + c.input +
                   incomplete;
        case QLXT_WROTE_NOTHING:
            return "the disk holding " + c.output + " is full; free some space and convert again" +
                   incomplete;
        case QLXT_PAGE_INDEX_FULL:
            return c.output + " was cut at the page-index limit (" +
                   std::to_string(kPagesAtTheLimit) + " pages); the rest of " + c.input +
                   " is missing; " + split_advice(c);
        // Both statuses share one text. Like the page limit they give a message although a
        // document exists, so a message alone does not mean that the conversion failed.
        case QLXT_READ_PAST_END:
        case QLXT_STRAY_BYTE:
            return "stray bytes in " + c.input +
                   " were dropped (control bytes such as CR, LF or TAB, bytes 128-254, or an ESC "
                   "not followed by GS); " +
                   c.output + " was written without them";
        case QLXT_CANCELLED:
            return "conversion of " + c.input + " cancelled; no document was written";
        // A status unknown here is not a warning either, so the advice to distrust the output
        // agrees with leaves_usable_document.
        default:
            return "the filter returned the unknown status " + std::to_string(status) + " for " +
                   c.input + "; treat " + c.output + " as incomplete";
    }
}

}  // namespace qlxconv
