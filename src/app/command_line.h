// The command line: velk <newsserver> [-p filename] [-n] [-s], or
// velk --help, or velk --version.
#pragma once

#include <string>

struct CommandLine {
    bool usage = false;   // the arguments make no sense: print the usage text
    bool help = false;    // --help: print the usage and the options, end well
    bool version = false; // --version: print the version and the libraries, end well
    std::string serverHost;
    std::string postFile;
    bool post = false;
    int skipNewGroupCheck = 0;
    int startInSubscriptions = 0;
};

extern const char* const usageText;
extern const char* const helpText;

// The version and the ncurses and OpenSSL that velk was built with and runs
// with.
std::string versionText();

// `envServer` is the server from the environment, or null.
CommandLine parseCommandLine(int argc, const char* const* argv, const char* envServer);
