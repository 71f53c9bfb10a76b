/*
 * Settles whether a job can run by looking at its options and at the paths on disk. The checks
 * share one convention: 0 lets the job go on, anything else is the exit status and comes with a
 * message in error. They run in sequence and the first refusal ends them, so later checks may rely
 * on what earlier ones established.
 */
#include "conversion/convert_job.h"

#include <unistd.h>

#include "conversion/compressed_input.h"
#include "conversion/source_formats.h"
#include "exit_codes.h"
#include "host/host_files.h"
#include "host/safe_output.h"
#include "qlx26t.h"

namespace qlxconv {

namespace {

int check_input(const ConvertJob& job, std::string& error) {
    if (job.input == "-") return 0;
    if (job.input.empty()) {
        error = "the input path is empty";
        return QLXT_CANNOT_OPEN_INPUT;
    }
    // Existence and kind are tested before access, because access fails for a missing file too and
    // would blame permissions for a mistyped name.
    if (!path_exists(job.input)) {
        error = job.input + " does not exist; check the name of the input file";
        return QLXT_CANNOT_OPEN_INPUT;
    }
    if (is_directory(job.input)) {
        error = job.input + " is a directory; name a file to convert";
        return QLXT_CANNOT_OPEN_INPUT;
    }
    if (access(job.input.c_str(), R_OK) != 0) {
        error = job.input + " cannot be read (permission denied)";
        return QLXT_CANNOT_OPEN_INPUT;
    }
    if (!job.options.consume) return 0;
    // --consume is for intermediate files a host made to be used up; a
    // person's own source is never deleted for them.
    const SourceFormat* f = job.options.source.from.empty()
                                ? guess_by_name(name_inside(job.input)).format
                                : find_format(job.options.source.from);
    // Only the name or --from is judged here, not the content. With --consume, notes.md maps to a
    // format with a reader and is refused; job.int maps to the intermediate row, whose read is
    // null, and passes. A name without a known extension gives a null format and passes as well.
    if (f != nullptr && f->read != nullptr) {
        error = "--consume removes an intermediate file once it is converted, and " + job.input +
                " is read as " + f->name + "; leave out --consume";
        return kExitUsage;
    }
    return 0;
}

int check_output(const ConvertJob& job, std::string& error) {
    // Must come before the plain "-" return below, which would otherwise let --split through with
    // no file name to build on.
    if (job.output == "-" && job.options.split) {
        error = "--split writes documents named after OUTPUT; give a file, not -";
        return kExitUsage;
    }
    if (job.output == "-") return 0;
    if (job.output.empty()) {
        error = "the output path is empty";
        return QLXT_CANNOT_CREATE_OUTPUT;
    }
    if (job.input != "-" && same_file(job.input, job.output)) {
        error = job.output + " is the input file itself; choose another output path";
        return QLXT_CANNOT_CREATE_OUTPUT;
    }
    if (int s = check_replaceable(job.output, job.output, error)) return s;
    std::string dir = parent_directory(job.output);
    if (!is_directory(dir)) {
        error = "cannot create " + job.output + ": " +
                (path_exists(dir) ? dir + " is not a directory"
                                  : "the directory " + dir +
                                        " does not exist; create it or choose another output path");
        return QLXT_CANNOT_CREATE_OUTPUT;
    }
    return 0;
}

}  // namespace

int check_list_apart(const std::string& list, const std::string& input, const std::string& output,
                     std::string& error) {
    if (list.empty()) return 0;
    bool is_input = input != "-" && same_file(list, input);
    // The output may not exist yet, so equal spelling is compared as well as the files themselves:
    // out.log given as both list and output is caught before either is created.
    bool is_output = output != "-" && (list == output || same_file(list, output));
    if (!is_input && !is_output) return 0;
    error = "the exception list " + list + " would be the " + (is_input ? "input" : "output") +
            " file " + (is_input ? input : output) + " itself; choose another list";
    return kExitUsage;
}

// The options go first because the exception list's path is derived from them, and the list goes
// last, once both paths it is compared with have passed.
int check_convert_job(const ConvertJob& job, std::string& error) {
    if (int s = check_conversion_options(job.options, error)) return s;
    if (int s = check_input(job, error)) return s;
    if (int s = check_output(job, error)) return s;
    return check_list_apart(exception_list_path(job.options), job.input, job.output, error);
}

}  // namespace qlxconv
