// The progress line on standard error: percentage, bar, name, elapsed time.
#pragma once

#include <chrono>
#include <string>

namespace qlxconv {

class ProgressBar {
  public:
    // enabled false makes every call a no-op.
    ProgressBar(bool enabled, std::string label);

    void show(int percent, const std::string& detail = "");
    // Ends the line so that messages that follow start on a line of their own.
    void finish();
    // Erases the line (for messages printed while it is still running).
    void clear();
    bool enabled() const { return enabled_; }

  private:
    bool enabled_;
    bool tty_;
    bool drawn_ = false;
    int last_tenth_ = -1;  // off a terminal a line is printed per 10 per cent
    std::string label_;
    std::chrono::steady_clock::time_point start_;
};

// Whether a progress line is wanted: --progress forces it, --no-progress
// suppresses it, otherwise only when standard error is a terminal.
bool progress_wanted(int forced);  // forced: 1 on, 0 off, -1 decide

std::string format_elapsed(std::chrono::steady_clock::duration d);

}  // namespace qlxconv
