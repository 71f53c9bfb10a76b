// The option table: eleven options that set bits and paths.
#pragma once

#include <cstdint>

struct ConversionState;

constexpr uint16_t kOptionReportTokens = 0x0008;
constexpr uint16_t kOptionReportInline = 0x0020;

// Applies count options in order. 0, or 3 / 6 when a "/T=" / "/PE=" path would
// not fit its buffer (it is refused, never cut).
int16_t parse_options(ConversionState& s, int16_t count, const char* const* options);

// For an option too long for its buffer: the status that refuses it when it
// sets a path that matters (3 for "/T=", 6 for "/PE="), else 0 (it may be cut).
int16_t path_option_refusal(const char* option);
