// The one way out of the process. Only the user-interface thread ends it:
// other threads ask it to (requestExit of the reader), and the paths by
// which the network, the terminal and the reader report what is fatal all
// lead here.
#pragma once

#include <string_view>

// Connects those paths; call once at start, on the user-interface thread.
void installExitPaths();

// From here on every way out writes news.grp first (or, with false, no
// longer).
void keepMarksOnExit(bool keep);

// Restores the terminal, prints the message (so it stays readable in the
// shell), closes the connections and ends with the status. With the marks
// kept, news.grp is written first, and a failed write makes the status 1.
[[noreturn]] void exitProcess(int status, std::string_view message = {});

// As exitProcess(1, message).
[[noreturn]] void exitSavingSubscriptions(std::string_view message);

// The terminal as the shell had it, from any thread, without waiting for
// the user-interface thread: the signal path's last resort.
void restoreTerminalNow();
