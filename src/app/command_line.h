// The command line: velk <newsserver> [-p filename] [-n] [-s].
#pragma once

#include <string>

struct CommandLine {
    bool usage = false; // the arguments make no sense: print the usage text
    std::string serverHost;
    std::string postFile;
    bool post = false;
    int skipNewGroupCheck = 0;
    int startInSubscriptions = 0;
};

extern const char* const usageText;

// `envServer` is the server from the environment, or null.
CommandLine parseCommandLine(int argc, const char* const* argv, const char* envServer);
