// The option table: eleven options that set bits and paths.
#pragma once

#include <cstdint>

struct ConversionState;

// Bits of s.options.flags. Only kOptionReportTokens and kOptionReportInline are
// read; the others are recorded for a host that lists them.
constexpr uint16_t kOptionStart = 0x0001;  // set at every start; "/B" sets it, "/I" clears it
constexpr uint16_t kOptionI = 0x0002;
constexpr uint16_t kOptionD = 0x0004;
constexpr uint16_t kOptionReportTokens = 0x0008;  // unlisted tokens are reported
constexpr uint16_t kOptionIntermediatePath = 0x0010;
constexpr uint16_t kOptionReportInline = 0x0020;  // ... inline in the text, not to a file
constexpr uint16_t kOptionO = 0x0040;
constexpr uint16_t kOptionN = 0x0080;
constexpr uint16_t kOptionVersion = 0x0100;
constexpr uint16_t kOptionDefinitionsPath = 0x0200;

// Applies count options in order. kOk, or kCannotOpenInput / kCannotOpenExceptionList
// when a "/T=" / "/PE=" path would not fit its buffer (it is refused, never cut).
[[nodiscard]] int16_t parse_options(ConversionState& s, int16_t count, const char* const* options);

// For an option too long for its buffer: the status that refuses it when it
// sets a path that matters (kCannotOpenInput for "/T=", kCannotOpenExceptionList
// for "/PE="), else kOk (it may be cut).
[[nodiscard]] int16_t path_option_refusal(const char* option);
