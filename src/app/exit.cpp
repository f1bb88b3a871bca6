#include "app/exit.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Set by start-up while the signal thread may already read them.
ExitHooks hooks;
std::mutex hooksLock;
std::mutex exitLock;

std::string exitNote;

ExitHooks currentHooks() {
    std::lock_guard<std::mutex> g(hooksLock);
    return hooks;
}
std::atomic<bool> exiting{false};
std::atomic<std::thread::id> exitingThread;

// The first thread to leave wins; another one that tries meanwhile waits
// here until the process is gone. A re-entry from the leaving thread itself
// (a hook failing) ends at once.
void claimExit() {
    if (exiting.load() && exitingThread.load() == std::this_thread::get_id()) _exit(1);
    exitLock.lock();
    exitingThread = std::this_thread::get_id();
    exiting = true;
}

[[noreturn]] void finish(int status, std::string_view message) {
    ExitHooks h = currentHooks();
    if (h.restoreTerminal) h.restoreTerminal();
    if (!message.empty()) fwrite(message.data(), 1, message.size(), stdout);
    std::string note;
    {
        std::lock_guard<std::mutex> g(hooksLock);
        note = exitNote;
    }
    if (!note.empty()) fwrite(note.data(), 1, note.size(), stdout);
    fflush(stdout);
    if (h.closeConnections) h.closeConnections();
    _exit(status);
}

} // namespace

void setExitNote(std::string_view note) {
    std::lock_guard<std::mutex> g(hooksLock);
    exitNote = note;
}

void setExitHooks(const ExitHooks& h) {
    std::lock_guard<std::mutex> g(hooksLock);
    hooks = h;
}

void setCloseConnections(void (*closeConnections)()) {
    std::lock_guard<std::mutex> g(hooksLock);
    hooks.closeConnections = closeConnections;
}

void exitProcess(int status, std::string_view message) {
    claimExit();
    finish(status, message);
}

void exitSavingSubscriptions(std::string_view message) {
    claimExit();
    if (auto save = currentHooks().saveSubscriptions) save();
    finish(1, message);
}
