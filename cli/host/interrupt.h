// The user's interrupt (Ctrl-C, or SIGTERM/SIGHUP) as a flag: the handler
// only sets it, and the progress callback turns it into the filter's cancel.
#pragma once

namespace qlxconv {

void install_interrupt_handlers();
bool interrupted();

}  // namespace qlxconv
