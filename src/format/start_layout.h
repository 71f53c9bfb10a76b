// The layout every conversion starts with, before the stream sets its own:
// what a document shows where no format line has been met yet.
#pragma once

#include <cstdint>

constexpr int16_t kStartLineWidth = 75;
constexpr uint8_t kStartPitchCode = 0x31;  // '1'
constexpr int16_t kStartLeftMargin = 1;
// No tab stops: a format line marks none until a tab-stop token sets some.
constexpr int16_t kStartTabStops = 0;
// The most tab stops a layout keeps; a bitmap that sets more loses the rest.
constexpr int kMaxTabStops = 249;
