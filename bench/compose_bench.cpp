// Throughput of composing sources into the intermediate stream: the reader
// into the model and the writer out of it, per byte of the source.
#include <benchmark/benchmark.h>

#include <string>

#include "markdown_reader.h"
#include "stream_writer.h"
#include "text_reader.h"

namespace {

// A lower bound of 8388608 bytes: both generators stop once they have reached it, so a source runs
// a little over and the benchmarks count its real size.
constexpr size_t kSourceBytes = 8 << 20;

// Prose in lines of about 70 characters, paragraphs of six lines; with
// accents, one word in twelve has a character beyond ASCII.
std::string text_source(bool accents) {
    // The accented word must stay last: taking the index modulo 11 instead of 12 is what leaves it
    // out of the plain source.
    static const char* const words[] = {"the",   "quick", "brown",   "fox",
                                        "jumps", "over",  "lazy",    "dog",
                                        "and",   "keeps", "running", "caf\xC3\xA9"};
    std::string s;
    s.reserve(kSourceBytes + 100);
    size_t line = 0, lines = 0, w = 0;
    while (s.size() < kSourceBytes) {
        const char* word = words[w++ % (accents ? 12 : 11)];
        s += word;
        // Counts bytes, with one for the space or line end that follows. The first line without
        // accents closes after 14 words, at 74.
        line += std::char_traits<char>::length(word) + 1;
        if (line < 70) {
            s += ' ';
            continue;
        }
        s += '\n';
        line = 0;
        if (++lines % 6 == 0) s += '\n';
        if (lines % 40 == 0) s += "\tTabbed\tline\n";
    }
    return s;
}

std::string markdown_source() {
    std::string s;
    s.reserve(kSourceBytes + 200);
    int section = 0;
    // The size is looked at only between whole sections, so the source never ends inside an open
    // code fence.
    while (s.size() < kSourceBytes) {
        s += "## Section " + std::to_string(++section) + "\n\n";
        s += "Some *emphasised* words and **strong ones**, a `code span` and a\n"
             "[link](http://example.org) in a paragraph that runs over several lines\n"
             "of source text, as prose in Markdown usually does, with caf\xC3\xA9 in it.\n\n";
        s += "- an item\n- another item with *emphasis*\n  - a nested one\n\n";
        s += "> A quoted paragraph of a few words.\n\n";
        s += "```\ncode block line one\ncode block line two\n```\n\n";
    }
    return s;
}

// Argument 0 gives plain ASCII, anything else the accented words. Source and encoder are made once
// outside the timed loop; the writer is made anew in each pass and finished there.
void BM_ComposeText(benchmark::State& state) {
    std::string source = text_source(state.range(0) != 0);
    frontend::CharacterEncoder encoder;
    for (auto _ : state) {
        frontend::StreamWriter w(encoder);
        frontend::read_text(source, {}, w);
        frontend::Stream s = w.finish();
        benchmark::DoNotOptimize(s.bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_ComposeText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ComposeMarkdown(benchmark::State& state) {
    std::string source = markdown_source();
    frontend::CharacterEncoder encoder;
    for (auto _ : state) {
        frontend::StreamWriter w(encoder);
        frontend::read_markdown(source, w);
        frontend::Stream s = w.finish();
        benchmark::DoNotOptimize(s.bytes.data());
    }
    // The rate is per byte of Markdown read, not of stream produced.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_ComposeMarkdown)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
