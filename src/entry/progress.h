// Progress in steps of two per cent through the host's callback, which may cancel.
#pragma once

#include <cstdint>

struct ConversionState;

// Reports 0 and installs progress_tick as the reader's input tick.
void progress_start(ConversionState& s, int64_t size);
void progress_tick(ConversionState& s, int32_t n);
void progress_finish(ConversionState& s);
