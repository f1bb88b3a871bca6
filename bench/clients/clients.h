// The plain NNTP clients the benchmarks set beside velk: no part of velk,
// so that a client can also run as a process of its own.
#pragma once

#include <functional>
#include <string>

namespace bench {

// Lines off a socket. The lines taken are passed by an offset, so that a
// long reply is not moved up in the buffer once for each of its lines.
class LineReader {
  public:
    LineReader(int fd, bool quickAck);
    bool readLine(std::string& line);

  private:
    int fd_;
    bool quickAck_;
    std::string buffer_;
    size_t start_ = 0;
};

// One connection, one command after the other, each reply read whole.
class PlainClient {
  public:
    PlainClient(int port, bool quickAck);
    ~PlainClient();
    // Sends the command and reads its status line and, for 2xx replies of
    // the multi-line commands, the block; `seen` gets each line of the block
    // as it is read. Returns the bytes read.
    size_t exchange(const std::string& command, bool multiLine,
                    const std::function<void(const std::string&)>& seen = nullptr);
    // A command without a block for the next exchange to write in the same
    // write before its own; its status line is read first.
    void sendWithNext(const std::string& command) { ahead_ = command + "\r\n"; }

  private:
    int fd_;
    LineReader lines_;
    std::string ahead_;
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
    LineReader lines_;
};

} // namespace bench
