#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>

#include "app/exit.h"
#include "app/signals.h"

namespace {

std::atomic<bool> interruptsPass{false};

sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        sigaddset(&set, s);
    return set;
}

// Every thread inherits the blocked set; this one takes the signals
// synchronously, so the exit runs as ordinary code and not in a handler.
void waitForSignal() {
    sigset_t set = terminationSet();
    int received = 0;
    while (sigwait(&set, &received) != 0 ||
           (interruptsPass && (received == SIGINT || received == SIGQUIT))) {
    }
    exitSavingSubscriptions("");
}

} // namespace

void handleTerminationSignals() {
    sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(waitForSignal).detach();
}

void passInterrupts(bool pass) {
    interruptsPass = pass;
}
