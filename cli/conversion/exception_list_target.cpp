/*
 * Opens the exception list ahead of the run and ties the descriptor to the target object, whose
 * destructor closes it.
 */
#include "conversion/exception_list_target.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "host/safe_output.h"
#include "qlx26t.h"

namespace qlxconv {

ExceptionListTarget::~ExceptionListTarget() {
    if (fd >= 0) close(fd);
}

int open_exception_list_target(const ConversionOptions& options, ExceptionListTarget& list,
                               std::string& error) {
    std::string named = exception_list_path(options);
    if (named.empty()) return 0;
    list.path = absolute_path(named);
    // O_APPEND keeps the sections already in the list; O_CREAT leaves an empty file even when
    // nothing is written later.
    list.fd = open(list.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (list.fd >= 0) return 0;
    // Saved first, since building the message may change errno.
    int why = errno;
    error = "cannot open the exception list " + named + ": " + strerror(why) +
            "; check that its directory exists and that you may write there";
    return QLXT_CANNOT_OPEN_EXCEPTION_LIST;
}

}  // namespace qlxconv
