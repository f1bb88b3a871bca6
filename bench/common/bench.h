// What the benchmarks share: a clock, the plain clients as the baseline,
// velk's loader run in this process, the velk binaries to run side by side
// and what to read of a running one.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

#include "clients/clients.h"

namespace testsupport {
class InnServer;
}

namespace bench {

double secondsSince(std::chrono::steady_clock::time_point start);

// Connects to the server and runs velk's background loader on the groups
// until the last one is in. Returns the seconds from the loader's start to
// the last group's result.
double runVelkLoader(const std::string& address, const std::vector<std::string>& groups);

void printRow(const std::string& what, double value, const std::string& unit);

// Groups "<prefix>0", "<prefix>1", ... on the server, each with `articles`
// articles whose subjects are `subject` and their number.
std::vector<std::string> fillGroups(testsupport::InnServer& inn, const std::string& prefix,
                                    int groups, int articles, const std::string& subject);

// The fastest of several runs of a timed piece of work.
template <typename F> double best(int rounds, F f) {
    double fastest = 1e9;
    for (int r = 0; r < rounds; ++r) {
        double t = f();
        if (t < fastest) fastest = t;
    }
    return fastest;
}

// The velk binaries to measure: this build's, and the one VELK_OLD_BINARY
// names (a build of the code before it), run in the same benchmark.
struct Binary {
    std::string label;
    std::string path;
};
std::vector<Binary> velkBinaries();

// The median of several runs and their spread.
struct Runs {
    std::vector<double> values;
    double median() const;
    double low() const;
    double high() const;
};
// "median (low .. high, n runs)" in the unit, scaled by `scale`.
void printRuns(const std::string& what, const Runs& runs, double scale, const std::string& unit);

// A scratch ETC directory, removed at the end, with a news.grp of the
// groups (none without groups: velk's first start).
struct ScratchEtc {
    explicit ScratchEtc(const std::vector<std::string>& groups = {});
    ~ScratchEtc();
    ScratchEtc(const ScratchEtc&) = delete;
    ScratchEtc& operator=(const ScratchEtc&) = delete;
    std::string path; // ends in "/"
};

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); 0 when none.
long statusKb(pid_t pid, const std::string& field);

} // namespace bench
