/*
 * Keeps the table of input formats and decides which one an input is in, by its file extension
 * first and its bytes second. A table row can carry the function that feeds such an input to a
 * document sink; the intermediate row has none. The lookups hand out pointers into the constant
 * table, which stay valid for the whole run.
 */
#include "source_formats.h"

#include <cctype>

#include "host_files.h"
#include "markdown_reader.h"
#include "text_reader.h"

namespace qlxconv {

namespace {

int read_text_source(const Source& s, frontend::DocumentSink& sink, std::string&) {
    frontend::TextOptions o;
    o.reflow = s.options != nullptr && s.options->reflow;
    frontend::read_text(s.bytes, o, sink);
    return 0;
}

int read_markdown_source(const Source& s, frontend::DocumentSink& sink, std::string&) {
    frontend::read_markdown(s.bytes, sink);
    return 0;
}

constexpr SourceFormat kFormats[] = {
    {"intermediate", " .int ", nullptr},
    {"text", " .txt .text ", read_text_source},
    {"markdown", " .md .markdown .mdown .mkd ", read_markdown_source},
};

constexpr const SourceFormat& kIntermediate = kFormats[0];
constexpr const SourceFormat& kText = kFormats[1];

std::string lower_extension(const std::string& name) {
    std::string base = base_name(name);
    size_t dot = base.rfind('.');
    // A leading dot is part of the name: .profile has no extension, while Notes.TXT gives .txt.
    if (dot == std::string::npos || dot == 0) return "";
    std::string ext = base.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Needs at least one newline and no control byte below 0x20 but tab, line ends and form feed;
// 8-bit text passes.
bool looks_like_text(std::string_view bytes) {
    if (bytes.find('\n') == std::string_view::npos) return false;
    for (unsigned char b : bytes) {
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') return false;
    }
    return true;
}

}  // namespace

std::span<const SourceFormat> source_formats() {
    return kFormats;
}

const SourceFormat* find_format(std::string_view name) {
    for (const SourceFormat& f : kFormats) {
        if (name == f.name) return &f;
    }
    return nullptr;
}

std::string format_names() {
    std::string s;
    for (const SourceFormat& f : kFormats) s += (s.empty() ? "" : ", ") + std::string(f.name);
    return s;
}

FormatGuess guess_by_name(const std::string& name) {
    std::string ext = lower_extension(name);
    if (ext.empty()) return {nullptr, "its content"};
    for (const SourceFormat& f : kFormats) {
        if (std::string_view(f.extensions).find(" " + ext + " ") != std::string_view::npos)
            return {&f, "its name"};
    }
    return {nullptr, "its content"};
}

FormatGuess guess_format(const std::string& name, std::string_view bytes) {
    FormatGuess g = guess_by_name(name);
    if (g.format != nullptr) return g;
    if (bytes.find("\x1b\x1d") != std::string_view::npos) return {&kIntermediate, "its content"};
    if (looks_like_text(bytes)) return {&kText, "its content"};
    // Empty input has no newline, so it ends up here too.
    return {&kIntermediate, "its content"};
}

}  // namespace qlxconv
