// Runs whole conversions through QLXT in a temporary directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace qt {

struct ConversionRun {
    int16_t status = -1;
    std::vector<int16_t> reports;  // every percentage the callback saw
    bool input_left = false;       // the intermediate file still exists
    bool document_left = false;
    Bytes document;
    int descriptors_leaked = 0;
    int64_t heap_bytes_leaked = 0;
};

struct ConversionCall {
    std::string extra_option;
    std::string version;
    int cancel_at_report = -1;  // 0-based index of the report that returns -1; -1: never
    bool write_input = true;

    ConversionCall& option(std::string o) {
        extra_option = std::move(o);
        return *this;
    }
    ConversionCall& cancel_at(int report) {
        cancel_at_report = report;
        return *this;
    }
    ConversionCall& without_input() {
        write_input = false;
        return *this;
    }
};

// Writes `input` as dir/in.tmp, converts it to dir/out.wpc and collects the outcome.
ConversionRun convert(const TempDir& dir, std::string_view input, const ConversionCall& call = {});

std::string input_path(const TempDir& dir);
std::string output_path(const TempDir& dir);

}  // namespace qt
