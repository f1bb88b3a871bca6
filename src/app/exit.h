// The one way out of the process: every exit path restores the terminal,
// closes the connections and ends without running static destructors under
// a live loader thread.
#pragma once

#include <string_view>

struct ExitHooks {
    void (*saveSubscriptions)() = nullptr;
    void (*restoreTerminal)() = nullptr;
    void (*closeConnections)() = nullptr;
};

void setExitHooks(const ExitHooks& hooks);
void setCloseConnections(void (*closeConnections)());

// A line printed after the message should the process end meanwhile (the
// file that holds the user's text while it is being posted); empty: none.
void setExitNote(std::string_view note);

// Restores the terminal, prints the message (so it stays readable in the
// shell), closes the connections and ends with the status.
[[noreturn]] void exitProcess(int status, std::string_view message = {});

// As exitProcess(1, message), after writing news.grp.
[[noreturn]] void exitSavingSubscriptions(std::string_view message);
