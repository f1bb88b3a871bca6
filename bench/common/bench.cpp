#include "common/bench.h"

#include <arpa/inet.h>
#include <cstdio>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "app/state.h"
#include "loader/loader.h"
#include "nntp/nntp.h"
#include "support/inn_server.h"

namespace bench {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

PlainClient::PlainClient(int port, bool quickAck) : quickAck_(quickAck) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("plain client cannot connect");
    std::string greeting;
    readLine(greeting);
    exchange("MODE READER", false);
}

PlainClient::~PlainClient() {
    close(fd_);
}

bool PlainClient::readLine(std::string& line) {
    for (;;) {
        size_t end = buffer_.find("\r\n");
        if (end != std::string::npos) {
            line = buffer_.substr(0, end);
            buffer_.erase(0, end + 2);
            return true;
        }
        if (quickAck_) {
            int one = 1;
            setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        }
        char buf[65536];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        buffer_.append(buf, static_cast<size_t>(n));
    }
}

size_t PlainClient::exchange(const std::string& command, bool multiLine) {
    std::string out = command + "\r\n";
    send(fd_, out.data(), out.size(), 0);
    std::string line;
    size_t bytes = 0;
    if (!readLine(line)) throw std::runtime_error("server closed");
    bytes += line.size() + 2;
    if (!multiLine || line.empty() || line[0] != '2') return bytes;
    while (readLine(line) && line != ".")
        bytes += line.size() + 2;
    return bytes + 3;
}

double runVelkLoader(const std::string& address, const std::vector<std::string>& groups) {
    for (size_t i = 0; i < groups.size(); ++i) {
        subscriptions.slots[i].name = groups[i];
        subscriptions.loadedEvents[i].reset();
    }
    subscriptions.count = static_cast<int>(groups.size());
    openConnections(address);
    std::string line;
    for (Connection* c : {&foregroundConnection, &backgroundConnection}) {
        readStatusLine(*c, line);
        sendCommand(*c, "MODE READER\r\n");
        readStatusLine(*c, line);
    }
    printf("\n");
    auto start = std::chrono::steady_clock::now();
    startBackgroundLoader();
    subscriptions.loadedEvents[groups.size() - 1].wait();
    return secondsSince(start);
}

size_t heapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

std::vector<std::string> fillGroups(testsupport::InnServer& inn, const std::string& prefix,
                                    int groups, int articles, const std::string& subject) {
    std::vector<std::string> names;
    for (int g = 0; g < groups; ++g) {
        names.push_back(prefix + std::to_string(g));
        inn.createGroup(names.back());
        std::vector<testsupport::Article> batch;
        for (int a = 1; a <= articles; ++a)
            batch.push_back({{{"Subject", subject + std::to_string(a)}}, "text\n"});
        inn.postMany(names.back(), batch);
    }
    return names;
}

void printRow(const std::string& what, double value, const std::string& unit) {
    printf("  %-58s %12.3f %s\n", what.c_str(), value, unit.c_str());
}

} // namespace bench
