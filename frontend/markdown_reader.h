// Markdown into the document model, through md4c.
#pragma once

#include <cstdint>
#include <string_view>

#include "model.h"

namespace frontend {

// Paragraphs joined with soft line ends; headings bold and followed by an
// empty line; emphasis underlined, strong emphasis bold; code as it stands,
// code blocks and block quotes indented; lists with hanging indents;
// thematic breaks as a ruled line; <!-- pagebreak --> and form feeds as
// page breaks; a front-matter block's header: and footer: lines as the
// running texts. Links give their text and then their target in brackets,
// images their alternative text.
//
// GitHub's Markdown is what most people write, so it is the default: its
// tables are tab-separated rows against tab stops set for their columns,
// the head row bold; struck-out text is plain, with a warning; a task's
// "[ ]" or "[x]" stays at its item's start; a bare www., http(s):// or
// e-mail address is an autolink and shows as written.
enum class MarkdownDialect : uint8_t { kGitHub, kCommonMark };

void read_markdown(std::string_view bytes, DocumentSink& sink,
                   MarkdownDialect dialect = MarkdownDialect::kGitHub);
SourceDocument read_markdown(std::string_view bytes,
                             MarkdownDialect dialect = MarkdownDialect::kGitHub);

}  // namespace frontend
