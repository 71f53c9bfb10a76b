// The source a front-end fuzz target makes of its input: byte 0's low bits
// choose the reader and its options, the bytes after the control bytes are
// the source itself.
#pragma once

#include <cstdint>
#include <string>

#include "markdown_reader.h"
#include "model.h"
#include "text_reader.h"

namespace fuzz_sources {

constexpr uint8_t kMarkdownBit = 0x01;     // else text
constexpr uint8_t kReflowBit = 0x02;       // text: --reflow
constexpr uint8_t kRunningTextBit = 0x04;  // a header and footer as well
constexpr uint8_t kCommonMarkBit = 0x40;   // Markdown: strict CommonMark, not GitHub's

inline frontend::SourceDocument read_source(uint8_t mode, const std::string& source) {
    frontend::SourceDocument d;
    if (mode & kMarkdownBit) {
        d = frontend::read_markdown(source, (mode & kCommonMarkBit)
                                                ? frontend::MarkdownDialect::kCommonMark
                                                : frontend::MarkdownDialect::kGitHub);
    } else {
        frontend::TextOptions o;
        o.reflow = (mode & kReflowBit) != 0;
        d = frontend::read_text(source, o);
    }
    if (mode & kRunningTextBit) {
        d.header = source.substr(0, 40);
        d.footer = "Page";
    }
    return d;
}

}  // namespace fuzz_sources
