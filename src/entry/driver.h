// One conversion from set-up to result.
#pragma once

#include <cstdint>

struct ConversionState;

[[nodiscard]] int16_t run_conversion(ConversionState& s, int16_t argc, const char* const* argv);

// The main loop over a set-up conversion, exposed for tests that drive tokens
// through it. kOk when the input ended, was cut off or the conversion is
// winding down; otherwise a failure to return at once.
[[nodiscard]] int16_t convert_bytes(ConversionState& s);
