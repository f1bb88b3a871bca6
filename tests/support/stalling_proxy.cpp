#include "support/stalling_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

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

bool sendAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

} // namespace

StallingProxy::StallingProxy(int serverPort, int conn, long afterBytes, int pauseMs)
    : serverPort_(serverPort), stallConn_(conn), pauseMs_(pauseMs), afterBytes_(afterBytes) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listenFd_, 8);
    socklen_t len = sizeof a;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

StallingProxy::~StallingProxy() {
    stopping_ = true;
    shutdown(listenFd_, SHUT_RDWR);
    acceptor_.join();
    {
        std::lock_guard<std::mutex> g(lock_);
        for (int fd : fds_)
            shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : relays_)
        t.join();
    close(listenFd_);
}

void StallingProxy::acceptLoop() {
    for (int index = 0; !stopping_; ++index) {
        int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        std::lock_guard<std::mutex> g(lock_);
        fds_.push_back(client);
        relays_.emplace_back([this, client, index] { relay(client, index); });
    }
}

void StallingProxy::relay(int client, int index) {
    int server = connectTo(serverPort_);
    if (server < 0) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        fds_.push_back(server);
    }
    long passed = 0;
    bool paused = index != stallConn_;
    char buf[16384];
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    while (!stopping_ && poll(p, 2, 200) >= 0) {
        if (p[0].revents) {
            ssize_t n = recv(client, buf, sizeof buf, 0);
            if (n <= 0 || !sendAll(server, buf, static_cast<size_t>(n))) break;
        }
        if (p[1].revents) {
            ssize_t n = recv(server, buf, sizeof buf, 0);
            if (n <= 0) break;
            size_t first = static_cast<size_t>(n);
            if (!paused && passed + n > afterBytes_)
                first = static_cast<size_t>(afterBytes_ - passed);
            if (!sendAll(client, buf, first)) break;
            if (first < static_cast<size_t>(n)) {
                paused = stalled_ = true;
                usleep(static_cast<useconds_t>(pauseMs_) * 1000);
                if (!sendAll(client, buf + first, static_cast<size_t>(n) - first)) break;
            }
            passed += n;
        }
    }
    close(server);
}

} // namespace testsupport
