#include "host/interrupt.h"

#include <signal.h>

namespace qlxconv {

namespace {

volatile sig_atomic_t g_interrupted = 0;

void on_signal(int) {
    g_interrupted = 1;
}

}  // namespace

void install_interrupt_handlers() {
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a read from a terminal or pipe that waits for input
    // must return so the copy loop can see the flag.
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

bool interrupted() {
    return g_interrupted != 0;
}

}  // namespace qlxconv
