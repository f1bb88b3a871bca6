#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "app/exit.h"
#include "app/signals.h"
#include "console/console.h"
#include "reader/reader.h"

namespace {

// How long the user-interface thread may take to answer a request to end
// before the signal path ends the process itself.
constexpr auto watchdogDelay = std::chrono::seconds(5);

sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        sigaddset(&set, s);
    return set;
}

// Every thread inherits the blocked set; this one takes the signals
// synchronously and asks the user-interface thread to end, which writes
// news.grp and restores the terminal.
void waitForSignal() {
    sigset_t set = terminationSet();
    int received = 0;
    while (sigwait(&set, &received) != 0 ||
           (interruptsPass() && (received == SIGINT || received == SIGQUIT))) {
    }
    requestExit(1, "");
    std::this_thread::sleep_for(watchdogDelay);
    restoreTerminalNow();
    _exit(1);
}

} // namespace

void handleTerminationSignals() {
    sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(waitForSignal).detach();
}
