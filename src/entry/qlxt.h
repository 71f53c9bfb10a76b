// Internal view of the entry point, for the tests and the fuzzer.
#pragma once

struct ConversionState;

// The process-wide state that QLXT resets and fills at every call; after a
// call it shows how that conversion ended.
const ConversionState& qlxt_state();
