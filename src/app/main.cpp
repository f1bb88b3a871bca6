// Start-up: command line, banner, state, connections, loader, screens.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

#include "app/command_line.h"
#include "app/exit.h"
#include "app/login.h"
#include "app/signals.h"
#include "compose/compose.h"
#include "console/console.h"
#include "files/catalogue.h"
#include "nntp/nntp.h"
#include "reader/reader.h"
#include "screens/screens.h"

namespace {

const char* const banner = "VELK, a full-screen reader for network news.\n"
                           "Copyright (C) the velk developers. All rights reserved.\n"
                           "This program may be copied and given away freely, but not sold.\n"
                           "VELK version 3.28, maintenance revision 0.3\n"
                           "\n";

const char* environmentServer() {
    for (const char* name : {"NEWSSERVER", "NNTPSERVER"}) {
        const char* v = getenv(name);
        if (v && *v) return v;
    }
    return nullptr;
}

// A server that stops answering shows a message after a few seconds; Esc
// gives the exchange up.
int waitForServer(int fd) {
    constexpr int noticeMs = 5000, deadlineMs = 120000, stepMs = 500;
    bool noticed = false;
    for (int waited = 0; waited < deadlineMs;) {
        int r = waitReadable(fd, stepMs);
        if (r == 1 || r == -1) return r;
        if (r == 0) waited += stepMs;
        if (waited >= noticeMs && !noticed) {
            noticed = true;
            showNotice("The news server has not answered for 5 seconds. Esc gives up.");
        }
    }
    return 0;
}

// Servers drop a connection idle for long (INN after 30 minutes): while
// the user reads, the user's connection selects its group again now and
// then, keeping the article fetched ahead for the next F8.
// Not while an exchange or a login waits for the user (a question asked
// with connectionLock held, or inside a login).
void keepServerAwake() {
    std::unique_lock<std::mutex> g(connectionLock, std::try_to_lock);
    if (!g.owns_lock() || foregroundConnection.loggingIn || subscriptions.count() < 1) return;
    keepAwake(foregroundConnection, subscriptions[0].name);
}

} // namespace

int main(int argc, char** argv) {
    // Header lists grow to megabytes and are then cut to their size: blocks
    // that large stay mapped on their own, so what is freed goes back to the
    // system instead of lingering in a thread's arena.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    setvbuf(stdout, nullptr, _IONBF, 0);
    setlocale(LC_ALL, "");
    signal(SIGPIPE, SIG_IGN);
    handleTerminationSignals();
    installExitPaths();
    CommandLine cl = parseCommandLine(argc, argv, environmentServer());
    if (cl.help || cl.version) {
        fputs(cl.help ? helpText : versionText().c_str(), stdout);
        return 0;
    }
    if (cl.usage) {
        fputs(usageText, stdout);
        return 1;
    }
    skipNewGroupCheck = cl.skipNewGroupCheck;
    startInSubscriptions = cl.startInSubscriptions;
    fputs(banner, stdout);

    setUpColors();
    std::string message;
    if (!cl.post && !querySize(message)) {
        fputs(message.c_str(), stdout);
        return 1;
    }
    if (!loadSubscriptions()) return 1;
    // From here on every way out keeps the read marks.
    keepMarksOnExit(true);
    setReceiveWait(waitForServer);
    setIdleTimer(10 * 60 * 1000, keepServerAwake);
    setKeyWaitWatch([] { return articleAheadDescriptor(foregroundConnection); },
                    [] { gatherArticleAhead(foregroundConnection); });
    openConnections(cl.serverHost);
    useLoginFor(cl.serverHost);
    print(greetServer() + "\n");
    if (cl.post) {
        // news.grp is left as it was: posting reads nothing.
        int status = postPreparedFile(cl.postFile);
        sayQuit(foregroundConnection);
        sayQuit(backgroundConnection);
        keepMarksOnExit(false);
        exitProcess(status);
    }
    if (!skipNewGroupCheck) checkNewGroups();

    // Malformed rules are said now and again after the end, where they
    // stay readable.
    std::string scoreReport = loadScoreRules();
    print(scoreReport);
    keepAfterExit(scoreReport);
    print("Getting messages headers...Please be patient\n\n");
    startLoading();
    runHeadersScreen();
    showCursorAt(7, 0);
    sayQuit(foregroundConnection);
    sayQuit(backgroundConnection);
    exitProcess(0);
}
