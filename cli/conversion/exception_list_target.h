// The user's exception list, opened for appending before a run so that a
// list that cannot be opened stops it before anything is converted.
#pragma once

#include <string>

#include "conversion/conversion_options.h"

namespace qlxconv {

struct ExceptionListTarget {
    std::string path;  // absolute; empty when no list is wanted
    int fd = -1;

    ExceptionListTarget() = default;
    ExceptionListTarget(const ExceptionListTarget&) = delete;
    ExceptionListTarget& operator=(const ExceptionListTarget&) = delete;
    ~ExceptionListTarget();
};

// 0 when the list the options name is open in `list`, or none is named;
// else QLXT_CANNOT_OPEN_EXCEPTION_LIST with the message in error.
int open_exception_list_target(const ConversionOptions& options, ExceptionListTarget& list,
                               std::string& error);

}  // namespace qlxconv
