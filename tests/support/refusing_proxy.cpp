#include "refusing_proxy.h"
#include <algorithm>

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {
namespace {

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool sendAll(int fd, const std::string& data) {
    for (size_t sent = 0; sent < data.size();) {
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

int connectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    close(fd);
    return -1;
}

// Reading the server's side, the relay ACKs at once, so that the stall, if
// any, happens between the relay and the reader alone.
ssize_t receiveQuickly(int fd, char* buf, size_t size) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    return recv(fd, buf, size, 0);
}

} // namespace

RefusingProxy::RefusingProxy(int serverPort, std::vector<std::string> verbs)
    : serverPort_(serverPort) {
    for (std::string& verb : verbs)
        verbs_.push_back(upper(std::move(verb)));
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listenFd_, 16) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("the relay cannot listen on loopback");
    port_ = ntohs(a.sin_port);
    acceptThread_ = std::thread(&RefusingProxy::acceptLoop, this);
}

RefusingProxy::~RefusingProxy() {
    stopping_ = true;
    (void)!write(wake_[1], "x", 1);
    acceptThread_.join();
    for (auto& t : relays_)
        t.join();
    close(listenFd_);
    close(wake_[0]);
    close(wake_[1]);
}

std::string RefusingProxy::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

int RefusingProxy::count(const std::string& verb) const {
    std::lock_guard<std::mutex> hold(mu_);
    auto it = counts_.find(upper(verb));
    return it == counts_.end() ? 0 : it->second;
}

void RefusingProxy::record(const std::string& line) {
    std::lock_guard<std::mutex> hold(mu_);
    ++counts_[upper(line.substr(0, line.find(' ')))];
}

void RefusingProxy::acceptLoop() {
    for (;;) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR) return;
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) relays_.emplace_back(&RefusingProxy::relay, this, client);
    }
}

// Passes whole command lines on, a refused one replaced. (An
// article line of a POST that starts with the verb would be taken for the
// command; the tests post no such line through the relay.)
bool RefusingProxy::fromClient(int client, int server, std::string& pending) {
    char buf[65536];
    ssize_t n = recv(client, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending.append(buf, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, end + 1);
        pending.erase(0, end + 1);
        std::string command = line.substr(0, line.find_first_of("\r\n"));
        record(command);
        std::string verb = upper(command.substr(0, command.find(' ')));
        bool refused = std::find(verbs_.begin(), verbs_.end(), verb) != verbs_.end();
        if (!sendAll(server, refused ? "XREFUSED-BY-RELAY\r\n" : line)) return false;
    }
    return true;
}

void RefusingProxy::relay(int client) {
    int server = connectLoopback(serverPort_);
    std::string pending;
    char buf[65536];
    while (server >= 0 && !stopping_) {
        pollfd p[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(p, 3, -1) < 0 && errno != EINTR) break;
        if (p[2].revents) break;
        if (p[0].revents && !fromClient(client, server, pending)) break;
        if (p[1].revents) {
            ssize_t n = receiveQuickly(server, buf, sizeof buf);
            if (n <= 0 || !sendAll(client, std::string(buf, static_cast<size_t>(n)))) break;
        }
    }
    if (server >= 0) close(server);
    shutdown(client, SHUT_RDWR);
    close(client);
}

} // namespace testsupport
