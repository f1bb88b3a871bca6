// The plain NNTP clients the benchmarks set beside velk: no part of velk,
// so that a client can also run as a process of its own.
#pragma once

#include <string>

namespace bench {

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

// RFC 3977's pipelining at its plainest: the commands written at once by
// one thread (`write` from another thread) while the replies are read in
// order.
class PipeliningClient {
  public:
    explicit PipeliningClient(int port);
    ~PipeliningClient();
    void write(const std::string& bytes);
    bool readLine(std::string& line);
    // A status line and the block after it.
    void readBlock();

  private:
    int fd_;
    std::string buffer_;
    size_t start_ = 0;
};

} // namespace bench
