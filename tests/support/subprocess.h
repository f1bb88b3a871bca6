// Runs a helper program to its end (INN's set-up script, openssl) with a
// given standard input, for the test fixtures.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int status = -1;    // the exit status, or 128 + the signal that ended it
    std::string output; // stdout and stderr together
};

// argv[0] is looked up in PATH when it has no slash. Throws
// std::runtime_error when the program cannot be started.
ProcessResult runProgram(const std::vector<std::string>& argv, const std::string& input = "");

} // namespace testsupport
