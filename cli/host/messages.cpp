/*
 * Formats the program's messages and writes them to standard error, passing their text through
 * printable first. say prints at any level, while note and detail compare the level that
 * set_telling stored in g_telling before they call it. refuse and usage_error also return a
 * status, so a caller can report and leave in one statement.
 */
#include "host/messages.h"

#include <cstdio>

#include "exit_codes.h"

namespace qlxconv {

namespace {

// Shared by the whole process without a lock, so it should be set before any thread calls note or
// detail.
Telling g_telling = Telling::kNormal;

// Writes two digits even for small values, so ESC (0x1B) becomes \x1b and a tab-sized value such
// as 0x07 becomes \x07.
void append_escape(std::string& out, unsigned char b) {
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
}

// The line with its control bytes (C0 but tab and line end, DEL, and UTF-8's
// C1) as \xNN.
std::string printable(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        auto b = static_cast<unsigned char>(line[i]);
        // C1 controls in UTF-8 (U+0080..U+009F) steer terminals as ESC does.
        bool c1 = b == 0xC2 && i + 1 < line.size() &&
                  static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
                  static_cast<unsigned char>(line[i + 1]) <= 0x9F;
        // The ++i takes in the second byte, so C2 9B comes out as \xc2\x9b and the loop goes on
        // after the pair. A pair such as C2 A9 is printable and passes unchanged.
        if (c1) {
            append_escape(out, b);
            append_escape(out, static_cast<unsigned char>(line[++i]));
        } else if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) {
            append_escape(out, b);
        } else {
            out += line[i];
        }
    }
    return out;
}

}  // namespace

void say(const std::string& line) {
    fprintf(stderr, "qlxconv: %s\n", printable(line).c_str());
}

void set_telling(Telling t) {
    g_telling = t;
}

void note(const std::string& line) {
    if (g_telling != Telling::kQuiet) say(line);
}

void detail(const std::string& line) {
    if (g_telling == Telling::kVerbose) say(line);
}

void say_as(const std::string& command, const std::string& line) {
    fprintf(stderr, "qlxconv %s: %s\n", printable(command).c_str(), printable(line).c_str());
}

int refuse(int status, const std::string& line) {
    say(line);
    return status;
}

int usage_error(const std::string& command, const std::string& message) {
    // One write: a line and its pointer stay together.
    fprintf(stderr, "qlxconv %s: %s\nRun 'qlxconv %s --help' for its usage.\n",
            printable(command).c_str(), printable(message).c_str(), printable(command).c_str());
    return kExitUsage;
}

std::string shown_input(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

std::string shown_output(const std::string& path) {
    return path == "-" ? "standard output" : path;
}

}  // namespace qlxconv
