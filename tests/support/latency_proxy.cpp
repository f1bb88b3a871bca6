#include "support/latency_proxy.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void noDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The relay acknowledges what it receives at once, as a client that sets
// TCP_QUICKACK does: a delayed ACK here would hold a server's next small
// write back behind Nagle's algorithm (INN: 40 ms), which the client on
// the other side of the relay has no say in.
ssize_t receive(int fd, char* buf, size_t size) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    return recv(fd, buf, size, 0);
}

bool sendAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// One direction: the reader stamps each chunk as it arrives, the writer
// passes it on once its delay is over. An empty chunk is the end of the
// stream, passed on as a half close.
class DelayLine {
  public:
    DelayLine(int from, int to, std::chrono::milliseconds delay,
              std::function<void(std::string_view)> watch)
        : from_(from), to_(to), delay_(delay), watch_(std::move(watch)) {}

    void run() {
        if (delay_.count() == 0) return passOn();
        std::thread writer([this] { write(); });
        char buf[65536];
        for (;;) {
            ssize_t n = receive(from_, buf, sizeof buf);
            if (n > 0 && watch_) watch_(std::string_view(buf, size_t(n)));
            std::lock_guard g(lock_);
            queue_.push_back({Clock::now() + delay_, std::string(buf, n > 0 ? size_t(n) : 0)});
            ready_.notify_one();
            if (n <= 0) break;
        }
        writer.join();
    }

  private:
    // Without a delay the bytes go on as they come: a queue and a thread
    // between would only slow the relay down.
    void passOn() {
        char buf[65536];
        for (;;) {
            ssize_t n = receive(from_, buf, sizeof buf);
            if (n > 0 && watch_) watch_(std::string_view(buf, size_t(n)));
            if (n <= 0 || !sendAll(to_, buf, size_t(n))) break;
        }
        shutdown(to_, SHUT_WR);
        shutdown(from_, SHUT_RD);
    }

    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };

    void write() {
        for (;;) {
            Chunk c;
            {
                std::unique_lock g(lock_);
                ready_.wait(g, [this] { return !queue_.empty(); });
                c = std::move(queue_.front());
                queue_.pop_front();
            }
            std::this_thread::sleep_until(c.due);
            if (c.bytes.empty() || !sendAll(to_, c.bytes.data(), c.bytes.size())) break;
        }
        shutdown(to_, SHUT_WR);
        // The reader may still be waiting for bytes nobody will take.
        shutdown(from_, SHUT_RD);
    }

    const int from_, to_;
    const std::chrono::milliseconds delay_;
    const std::function<void(std::string_view)> watch_;
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Chunk> queue_;
};

} // namespace

LatencyProxy::LatencyProxy(int serverPort, int delayMs) : serverPort_(serverPort), delay_(delayMs) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listenFd_, 16);
    socklen_t len = sizeof a;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LatencyProxy::~LatencyProxy() {
    stopping_ = true;
    shutdown(listenFd_, SHUT_RDWR);
    acceptor_.join();
    {
        std::lock_guard g(lock_);
        for (int fd : fds_)
            shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : relays_)
        t.join();
    for (int fd : fds_)
        close(fd);
    close(listenFd_);
}

std::string LatencyProxy::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

void LatencyProxy::track(int fd) {
    std::lock_guard g(lock_);
    fds_.push_back(fd);
}

void LatencyProxy::acceptLoop() {
    while (!stopping_) {
        int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        ++accepted_;
        track(client);
        std::lock_guard g(lock_);
        relays_.emplace_back([this, client] { relay(client); });
    }
}

void LatencyProxy::relay(int client) {
    int server = connectTo(serverPort_);
    if (server < 0) {
        shutdown(client, SHUT_RDWR);
        return;
    }
    track(server);
    noDelay(client);
    noDelay(server);
    auto seen = [this](bool toServer) -> std::function<void(std::string_view)> {
        if (!watch_) return nullptr;
        return [this, toServer](std::string_view bytes) { watch_(toServer, bytes); };
    };
    DelayLine up(client, server, delay_, seen(true)), down(server, client, delay_, seen(false));
    std::thread upward([&up] { up.run(); });
    down.run();
    upward.join();
}

} // namespace testsupport
