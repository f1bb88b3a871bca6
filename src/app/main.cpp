// Start-up: command line, banner, state, connections, loader, screens.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/exit.h"
#include "app/login.h"
#include "app/signals.h"
#include "app/state.h"
#include "console/console.h"
#include "compose/compose.h"
#include "files/catalogue.h"
#include "compose/compose.h"
#include "files/catalogue.h"
#include "files/files.h"
#include "loader/loader.h"
#include "nntp/nntp.h"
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

void saveSubscriptions() {
    writeSubscriptionFile();
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    setlocale(LC_ALL, "");
    signal(SIGPIPE, SIG_IGN);
    handleTerminationSignals();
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
    setExitHooks({nullptr, stopConsole, nullptr});
    readSubscriptionFile();
    // From here on every way out keeps the read marks.
    setExitHooks({saveSubscriptions, stopConsole, nullptr});
    for (int i = 0; i < subscriptions.count.load(); ++i)
        subscriptions.loadedEvents[i].reset();
    openConnections(cl.serverHost);
    useLoginFor(cl.serverHost);
    printf("%s\n", greetServer().c_str());
    if (cl.post) exitProcess(postPreparedFile(cl.postFile));
    if (!skipNewGroupCheck) checkNewGroups();

    print("Getting messages headers...Please be patient\n\n");
    startBackgroundLoader();
    runHeadersScreen();
    writeSubscriptionFile();
    showCursorAt(7, 0);
    exitProcess(0);
}
