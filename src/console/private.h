// What the console's own files share.
#pragma once

#include <mutex>

std::recursive_mutex& consoleMutex();
// The terminal went away: end as after a lost connection.
[[noreturn]] void exitOnTerminalLoss();
// Selects the colours of a PC attribute for the next output.
void applyAttribute(unsigned char attribute);
