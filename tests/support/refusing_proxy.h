// A relay on loopback between a reader and a news server that has the
// server refuse some commands, e.g. XHDR, so that a real server can stand in
// for one that lacks it: the line is replaced by one no server knows, so
// the refusal comes in its place among the replies, pipelined or not. Everything else passes
// through as it comes, in the server's own segments: towards the reader the relay keeps Nagle on,
// as nnrpd does, so a reader that does not ACK quickly meets the same delayed-ACK stall as with the
// server itself.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class RefusingProxy {
  public:
    // Each verb is matched case-insensitively with the first word of each
    // command line.
    RefusingProxy(int serverPort, std::vector<std::string> verbs);
    ~RefusingProxy();
    RefusingProxy(const RefusingProxy&) = delete;
    RefusingProxy& operator=(const RefusingProxy&) = delete;

    int port() const { return port_; }
    std::string address() const; // "127.0.0.1:<port>"
    // Command lines seen with this verb (upper case), over all connections.
    int count(const std::string& verb) const;

  private:
    void acceptLoop();
    void relay(int client);
    bool fromClient(int client, int server, std::string& pending);
    void record(const std::string& line);

    const int serverPort_;
    std::vector<std::string> verbs_;
    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mu_;
    std::map<std::string, int> counts_;
    std::vector<std::thread> relays_;
    std::thread acceptThread_;
};

} // namespace testsupport
