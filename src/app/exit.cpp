#include "app/exit.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

ExitHooks hooks;
std::mutex exitLock;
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
    if (hooks.restoreTerminal) hooks.restoreTerminal();
    if (!message.empty()) fwrite(message.data(), 1, message.size(), stdout);
    fflush(stdout);
    if (hooks.closeConnections) hooks.closeConnections();
    _exit(status);
}

} // namespace

void setExitHooks(const ExitHooks& h) {
    hooks = h;
}

void setCloseConnections(void (*closeConnections)()) {
    hooks.closeConnections = closeConnections;
}

void exitProcess(int status, std::string_view message) {
    claimExit();
    finish(status, message);
}

void exitSavingSubscriptions(std::string_view message) {
    claimExit();
    if (hooks.saveSubscriptions) hooks.saveSubscriptions();
    finish(1, message);
}
