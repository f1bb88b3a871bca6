// What the benchmarks share: a clock, a plain NNTP client as the baseline,
// and velk's loader run in this process.
#pragma once

#include <chrono>
#include <string>
#include <vector>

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

} // namespace bench
