// One conversion from set-up to result.
#pragma once

#include <cstdint>

struct ConversionState;

int16_t run_conversion(ConversionState& s, int16_t argc, const char* const* argv);
