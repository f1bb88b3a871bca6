#include "app/command_line.h"

#include <cstring>
#include <curses.h>
#include <openssl/crypto.h>
#include <openssl/opensslv.h>

const char* const usageText = "Usage: velk <newsserver> [-p filename] [-n] [-s]\n";

const char* const helpText =
    "Usage: velk <newsserver> [-p filename] [-n] [-s]\n"
    "       velk --help | --version\n"
    "A full-screen reader for network news.\n"
    "\n"
    "  newsserver   host, host:port, [IPv6-address]:port or nntps://host[:port];\n"
    "               without it, $NEWSSERVER, then $NNTPSERVER\n"
    "  -n           do not ask the server for new groups at start\n"
    "  -s           start in the list of subscriptions\n"
    "  -p filename  post a prepared article and end\n"
    "  --help       show this text\n"
    "  --version    show the version and the libraries velk uses\n"
    "\n"
    "Only the second letter of a short option counts; unknown options are ignored.\n"
    "See velk(1) for the keys, the environment and the files.\n";

std::string versionText() {
    std::string built = NCURSES_VERSION "." + std::to_string(NCURSES_VERSION_PATCH);
    return std::string("velk " VELK_VERSION "\n") + "built with ncurses " + built +
           ", " OPENSSL_VERSION_TEXT "\n" + "running with " + curses_version() + ", " +
           OpenSSL_version(OPENSSL_VERSION) + "\n";
}

namespace {

// The long options are whole words; any other "--" word stays an unknown
// option, ignored as before. They win over the other arguments, as a user
// asking for help expects.
void takeLongOption(const char* a, CommandLine& c) {
    if (strcmp(a, "--help") == 0)
        c.help = true;
    else if (strcmp(a, "--version") == 0)
        c.version = true;
}

} // namespace

CommandLine parseCommandLine(int argc, const char* const* argv, const char* envServer) {
    CommandLine c;
    bool haveHost = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] != '-') {
            if (haveHost) c.usage = true;
            c.serverHost = a;
            haveHost = true;
        } else if (a[1] == '-') {
            CommandLine asked;
            takeLongOption(a, asked);
            if (asked.help || asked.version) return asked;
        } else if (a[1] == 'n') {
            ++c.skipNewGroupCheck;
        } else if (a[1] == 's') {
            ++c.startInSubscriptions;
        } else if (a[1] == 'p') {
            if (i + 1 >= argc) {
                c.usage = true;
            } else {
                c.postFile = argv[++i];
                c.post = true;
            }
        }
    }
    if (!haveHost && envServer && *envServer) c.serverHost = envServer, haveHost = true;
    if (!haveHost) c.usage = true;
    return c;
}
