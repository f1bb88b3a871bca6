// What the benchmarks share: a clock, a plain NNTP client as the baseline,
// and velk's loader run in this process.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {
class InnServer;
}

namespace bench {

double secondsSince(std::chrono::steady_clock::time_point start);

// One connection, one command after the other, each reply read whole.
class PlainClient {
  public:
    PlainClient(int port, bool quickAck);
    ~PlainClient();
    // Sends the command and reads its status line and, for 2xx replies of
    // the multi-line commands, the block. Returns the bytes read.
    size_t exchange(const std::string& command, bool multiLine);

  private:
    bool readLine(std::string& line);
    int fd_;
    bool quickAck_;
    std::string buffer_;
};

// Fills velk's subscription table with the groups, connects to the server
// and runs the background loader until the last group is loaded. Returns
// the seconds from the loader's start to the last loaded event.
double runVelkLoader(const std::string& address, const std::vector<std::string>& groups);

// Bytes the heap holds now.
size_t heapInUse();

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

} // namespace bench
