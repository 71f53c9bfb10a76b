// gzip unpacked a piece at a time: where the pieces are cut changes nothing,
// members follow one another, and an input cut short is never taken whole.
#include "conversion/compressed_input.h"

#include <gtest/gtest.h>

#include "qlxconv_runner.h"

namespace {

using qlxconv::ByteSink;
using qlxconv::GunzipStep;
using qlxt_cli::gzip;

struct Kept final : ByteSink {
    std::string bytes;
    bool put(std::string_view b) override {
        bytes += b;
        return true;
    }
};

struct Unpacked {
    bool ok = false;
    std::string bytes;
    std::string error;
};

// The input in pieces cut at the given offsets.
Unpacked unpack(const std::string& in, std::initializer_list<size_t> cuts) {
    GunzipStep step;
    Kept out;
    Unpacked u;
    size_t from = 0;
    for (size_t cut : cuts) {
        if (!step.take(std::string_view(in).substr(from, cut - from), out, u.error)) return u;
        from = cut;
    }
    if (!step.take(std::string_view(in).substr(from), out, u.error)) return u;
    u.ok = step.finish(out, u.error);
    u.bytes = out.bytes;
    return u;
}

// Long enough that the output of one piece fills the step's buffer.
std::string long_text() {
    std::string s;
    for (int i = 0; i < 30000; ++i) s += "line " + std::to_string(i % 97) + "\n";
    return s;
}

struct Case {
    const char* name;
    std::string in;
    std::string out;
};

TEST(Gunzip, PiecesMembersAndPadding) {
    const std::string a = "first member\n", b = long_text();
    const Case cases[] = {
        {"one member", gzip(a), a},
        {"a long member", gzip(b), b},
        {"two members", gzip(a) + gzip(b), a + b},
        {"an empty member between", gzip(a) + gzip("") + gzip(a), a + a},
        {"zero padding", gzip(a) + std::string(7, '\0'), a},
    };
    for (const Case& c : cases) {
        Unpacked whole = unpack(c.in, {});
        ASSERT_TRUE(whole.ok) << c.name << ": " << whole.error;
        EXPECT_TRUE(whole.bytes == c.out) << c.name;
        // Every cut of the first 200 bytes and of the last 40, the header,
        // the member ends and the trailers among them.
        for (size_t cut = 1; cut < c.in.size(); ++cut) {
            if (cut > 200 && cut + 40 < c.in.size()) continue;
            Unpacked two = unpack(c.in, {cut});
            EXPECT_TRUE(two.ok && two.bytes == c.out) << c.name << " cut at " << cut;
        }
    }
}

TEST(Gunzip, WhatIsNotWholeIsRefused) {
    const std::string g = gzip("some text\n");
    // Every input cut short: the end of a member is never taken for the end.
    for (size_t n = 1; n < g.size(); ++n) {
        Unpacked u = unpack(g.substr(0, n), {});
        EXPECT_FALSE(u.ok) << "cut to " << n;
        EXPECT_NE(u.error, "") << "cut to " << n;
    }
    std::string crc = g;
    crc[crc.size() - 5] ^= 1;
    std::string length = g;
    length[length.size() - 1] ^= 1;
    const Case refused[] = {
        {"a damaged check", crc, "is a damaged gzip file (incorrect data check)"},
        {"a damaged length", length, "is a damaged gzip file (incorrect length check)"},
        {"junk after a member", g + "x", "has bytes after its gzip data that are not gzip"},
        {"junk after padding", g + std::string(3, '\0') + "\x1f\x8b", "has bytes after"},
        {"not deflate", std::string("\x1f\x8b\x07\0\0\0\0\0\0\x03xyz", 13),
         "is a damaged gzip file (unknown compression method)"},
        {"a second member cut short", g + g.substr(0, 12), "is a gzip file cut short"},
    };
    for (const Case& c : refused) {
        Unpacked u = unpack(c.in, {});
        EXPECT_FALSE(u.ok) << c.name;
        EXPECT_EQ(u.error.substr(0, c.out.size()), c.out) << c.name;
    }
}

TEST(Gunzip, TheNameOfWhatItHolds) {
    const std::pair<const char*, const char*> names[] = {
        {"notes.md.gz", "notes.md"},
        {"dir.gz/README.GZ", "dir.gz/README"},
        {"notes.gz.txt", "notes.gz.txt"},
        {".gz", ".gz"},
        {"a/.gz", "a/.gz"},
        {"-", "-"},
    };
    for (const auto& [name, inside] : names) EXPECT_EQ(qlxconv::name_inside(name), inside) << name;
}

}  // namespace
