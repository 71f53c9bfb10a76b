/*
 * Draws the progress line on standard error, redrawn in place on a terminal and printed as
 * separate lines elsewhere. show fits the bar and the name to the width and records in drawn_ that
 * a terminal line is open. finish and clear act only on an open line and reset drawn_, so calling
 * either again does nothing until the next show.
 */
#include "host/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace qlxconv {

namespace {

constexpr int kDefaultWidth = 80;
constexpr int kBarMin = 10;
constexpr int kBarMax = 40;

int terminal_width() {
    winsize ws = {};
    // A terminal can report 0 columns when its size is unknown; the default width is used then
    // too.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return kDefaultWidth;
}

// Keeps the end of a long name, which is the part that tells files apart.
std::string fit(const std::string& text, size_t width) {
    if (text.size() <= width) return text;
    if (width <= 3) return text.substr(0, width);
    // With a width of 10, "chapter-one.rtf" becomes "...one.rtf".
    return "..." + text.substr(text.size() - (width - 3));
}

}  // namespace

std::string format_elapsed(std::chrono::steady_clock::duration d) {
    // Minutes are not split into hours: 75 seconds give "1:15" and 3725 give "62:05".
    long long secs = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    char buf[32];
    snprintf(buf, sizeof buf, "%lld:%02lld", secs / 60, secs % 60);
    return buf;
}

bool progress_wanted(int forced) {
    if (forced >= 0) return forced == 1;
    return isatty(STDERR_FILENO) == 1;
}

ProgressBar::ProgressBar(bool enabled, std::string label)
    : enabled_(enabled),
      tty_(isatty(STDERR_FILENO) == 1),
      label_(std::move(label)),
      start_(std::chrono::steady_clock::now()) {}

void ProgressBar::show(int percent, const std::string& detail) {
    if (!enabled_) return;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    if (!tty_) {
        // last_tenth_ starts at -1, so the first call prints even at 0 per cent; after that 10 to
        // 19 give one line between them, and 100 has a tenth of its own.
        if (percent / 10 == last_tenth_) return;
        last_tenth_ = percent / 10;
    }
    int width = tty_ ? terminal_width() : kDefaultWidth;
    std::string elapsed = format_elapsed(std::chrono::steady_clock::now() - start_);
    // "100% [bar] " + name + "  " + elapsed, one column kept free so the
    // terminal never wraps the line.
    int bar = width / 3;
    bar = bar < kBarMin ? kBarMin : (bar > kBarMax ? kBarMax : bar);
    // A narrow terminal gets a shorter bar, down to none.
    int fixed = 1 + (4 + 2 + 2) + 2 + static_cast<int>(elapsed.size());
    // At 20 columns and an elapsed time of "0:05", fixed is 15, so the minimum bar of 10 shrinks
    // to 5 and no room is left for the name.
    if (bar > width - fixed) bar = width - fixed > 0 ? width - fixed : 0;
    int filled = bar * percent / 100;
    std::string text = detail.empty() ? label_ : label_ + "  " + detail;
    // At 80 columns with "0:05" the bar is 26 wide, which leaves 80 - 1 - 34 - 2 - 4 = 39 for the
    // name.
    int room = width - 1 - (4 + 2 + bar + 2) - 2 - static_cast<int>(elapsed.size());
    std::string line(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(bar - filled), '.');
    // The carriage return starts over at the left edge, and the closing escape erases what a
    // longer earlier line left behind.
    fprintf(stderr, tty_ ? "\r%3d%% [%s] %s  %s\033[K" : "%3d%% [%s] %s  %s\n", percent,
            line.c_str(), fit(text, room > 0 ? static_cast<size_t>(room) : 0).c_str(),
            elapsed.c_str());
    fflush(stderr);
    drawn_ = tty_;
}

void ProgressBar::finish() {
    if (!enabled_ || !drawn_) return;
    fputc('\n', stderr);
    fflush(stderr);
    drawn_ = false;
}

void ProgressBar::clear() {
    if (!enabled_ || !drawn_) return;
    fputs("\r\033[K", stderr);
    fflush(stderr);
    drawn_ = false;
}

}  // namespace qlxconv
