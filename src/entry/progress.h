// Progress in steps of two per cent through the host's callback, which may cancel.
#pragma once

#include <cstdint>

struct ConversionState;

int16_t progress_start(ConversionState& s, int64_t size);
int16_t progress_tick(ConversionState& s, int16_t n);
int16_t progress_finish(ConversionState& s);
