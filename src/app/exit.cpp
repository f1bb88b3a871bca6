#include "app/exit.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "console/console.h"
#include "nntp/nntp.h"
#include "reader/reader.h"

namespace {

bool keepMarks = false;
const std::thread::id uiThread = std::this_thread::get_id();

void printSafe(std::string_view text) {
    std::string safe = terminalSafe(text);
    fwrite(safe.data(), 1, safe.size(), stdout);
}

// The network layer's errors: on the user-interface thread, a connection
// that is gone or refuses the login ends velk; one given up or timed out
// goes back to the caller. The loader reports its own.
void onNetworkFailure(Connection& c) {
    if (std::this_thread::get_id() != uiThread) return;
    switch (c.error) {
    case NetError::lost:
    case NetError::refused:
        exitSavingSubscriptions(c.errorText);
    case NetError::panic:
        fputs("\a\a", stdout);
        exitProcess(1, c.errorText);
    case NetError::tls:
    case NetError::unreachable:
        keepMarks = false;
        exitProcess(1, c.errorText);
    case NetError::none:
    case NetError::timedOut:
    case NetError::cancelled:
        return;
    }
}

void onExitRequest(int status, const std::string& message, bool save) {
    if (!save) keepMarks = false;
    exitProcess(status, message);
}

void onTerminalLoss() {
    exitSavingSubscriptions("");
}

} // namespace

void installExitPaths() {
    setExitRoutine(onExitRequest);
    setFailureHandler(onNetworkFailure);
    setTerminalLossHandler(onTerminalLoss);
    setMessageSource(messageDescriptor(), takeMessages);
}

void keepMarksOnExit(bool keep) {
    keepMarks = keep;
}

void exitProcess(int status, std::string_view message) {
    static bool leaving = false;
    if (leaving) _exit(1); // a failure on the way out
    leaving = true;
    stopConsole();
    if (keepMarks && !saveSubscriptions()) {
        printSafe(saveProblem());
        status = 1;
    }
    printSafe(message);
    printSafe(exitNote());
    fflush(stdout);
    closeConnections();
    _exit(status);
}

void exitSavingSubscriptions(std::string_view message) {
    exitProcess(1, message);
}

void restoreTerminalNow() {
    emergencyStopConsole();
}
