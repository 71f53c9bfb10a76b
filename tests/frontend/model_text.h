// A document model as lines a test can state exactly: one line a block, runs
// with attributes in braces ({B|bold}, {BU|bold underlined}), breaks and tabs
// in angle brackets, indents as '>' and a marker in square brackets.
#pragma once

#include <string>

#include "model.h"

namespace frontend_test {

std::string describe(const frontend::SourceDocument& d);

}  // namespace frontend_test
