// A relay on loopback that holds back the server's bytes once: on the
// chosen connection, after so many bytes towards the reader, it pauses in
// the middle of whatever it is relaying (a TLS record cut in two halves).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class StallingProxy {
  public:
    // Connection `conn` (in accept order) pauses `pauseMs` once `afterBytes`
    // of the server's bytes have been passed on.
    StallingProxy(int serverPort, int conn, long afterBytes, int pauseMs);
    ~StallingProxy();
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    int port() const { return port_; }
    // True once the pause has begun.
    bool stalled() const { return stalled_; }

  private:
    void acceptLoop();
    void relay(int client, int index);

    const int serverPort_, stallConn_, pauseMs_;
    const long afterBytes_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false}, stalled_{false};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> relays_;
    std::vector<int> fds_;
};

} // namespace testsupport
