// Internal view of the entry point, for the tests and the fuzzer.
#pragma once

struct ConversionState;

// The process-wide state that QLXT resets and fills at every call; after a
// call it shows how that conversion ended.
const ConversionState& qlxt_state();

// Makes the following calls of QLXT take every byte alone, through read_byte
// and emit_char, instead of whole stretches at a time: the path the
// stretches shorten, for holding the two against each other.
void qlxt_take_bytes_alone(bool alone);
