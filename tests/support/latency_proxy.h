// A relay on loopback that holds every chunk of bytes for a fixed time in
// each direction, as a distant server would: a round trip costs twice the
// delay, while bytes sent together still travel together. It relays bytes
// unchanged, so TLS passes through it as well as plain text.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

class LatencyProxy {
  public:
    // Every connection accepted is relayed to 127.0.0.1:serverPort with
    // `delayMs` added to each direction.
    LatencyProxy(int serverPort, int delayMs);
    ~LatencyProxy();
    LatencyProxy(const LatencyProxy&) = delete;
    LatencyProxy& operator=(const LatencyProxy&) = delete;

    int port() const { return port_; }
    std::string address() const; // "127.0.0.1:<port>"
    int connections() const { return accepted_; }
    // Sees each chunk as it arrives, on the relay's threads, before its
    // delay: `toServer` for what the client sent. Set before the first
    // connection.
    using Watch = std::function<void(bool toServer, std::string_view bytes)>;
    void watch(Watch w) { watch_ = std::move(w); }

  private:
    void acceptLoop();
    void relay(int client);
    void track(int fd);

    const int serverPort_;
    const std::chrono::milliseconds delay_;
    Watch watch_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> relays_;
    std::vector<int> fds_;
};

} // namespace testsupport
