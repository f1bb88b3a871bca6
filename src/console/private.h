// What the console's own files share.
#pragma once

#include <mutex>

std::recursive_mutex& consoleMutex();
// The terminal went away: end as after a lost connection.
[[noreturn]] void exitOnTerminalLoss();
// Waits in the event loop until the plain terminal has input; false when
// something else (a posted message) came first.
bool waitTerminalLine();
// Selects the colours of a PC attribute for the next output.
void applyAttribute(unsigned char attribute);
