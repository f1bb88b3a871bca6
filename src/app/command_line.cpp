#include "app/command_line.h"

const char* const usageText = "Usage: velk <newsserver> [-p filename] [-n] [-s]\n";

CommandLine parseCommandLine(int argc, const char* const* argv, const char* envServer) {
    CommandLine c;
    bool haveHost = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] != '-') {
            if (haveHost) c.usage = true;
            c.serverHost = a;
            haveHost = true;
        } else if (a[1] == 'n') {
            ++c.skipNewGroupCheck;
        } else if (a[1] == 's') {
            ++c.startInSubscriptions;
        } else if (a[1] == 'p') {
            if (i + 1 >= argc) {
                c.usage = true;
                break;
            }
            c.postFile = argv[++i];
            c.post = true;
        }
        if (c.usage) break;
    }
    if (!haveHost && envServer && *envServer) c.serverHost = envServer, haveHost = true;
    if (!haveHost) c.usage = true;
    return c;
}
