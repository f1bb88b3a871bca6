#include "clients/clients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

namespace {

int connectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        throw std::runtime_error("plain client cannot connect");
    }
    return fd;
}

} // namespace

LineReader::LineReader(int fd, bool quickAck) : fd_(fd), quickAck_(quickAck) {}

bool LineReader::readLine(std::string& line) {
    for (;;) {
        size_t end = buffer_.find("\r\n", start_);
        if (end != std::string::npos) {
            line.assign(buffer_, start_, end - start_);
            start_ = end + 2;
            return true;
        }
        buffer_.erase(0, start_);
        start_ = 0;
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

PlainClient::PlainClient(int port, bool quickAck)
    : fd_(connectLoopback(port)), lines_(fd_, quickAck) {
    std::string greeting;
    lines_.readLine(greeting);
    exchange("MODE READER", false);
}

PlainClient::~PlainClient() {
    close(fd_);
}

size_t PlainClient::exchange(const std::string& command, bool multiLine,
                             const std::function<void(const std::string&)>& seen) {
    std::string out = ahead_ + command + "\r\n";
    bool answerAhead = !ahead_.empty();
    ahead_.clear();
    send(fd_, out.data(), out.size(), 0);
    std::string line;
    size_t bytes = 0;
    if (answerAhead && !lines_.readLine(line)) throw std::runtime_error("server closed");
    if (!lines_.readLine(line)) throw std::runtime_error("server closed");
    bytes += line.size() + 2;
    if (!multiLine || line.empty() || line[0] != '2') return bytes;
    while (lines_.readLine(line) && line != ".") {
        bytes += line.size() + 2;
        if (seen) seen(line);
    }
    return bytes + 3;
}

PipeliningClient::PipeliningClient(int port) : fd_(connectLoopback(port)), lines_(fd_, false) {}

PipeliningClient::~PipeliningClient() {
    close(fd_);
}

void PipeliningClient::write(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        ssize_t n = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

bool PipeliningClient::readLine(std::string& line) {
    return lines_.readLine(line);
}

void PipeliningClient::readBlock() {
    std::string line;
    readLine(line);
    while (readLine(line) && line != ".") {
    }
}

} // namespace bench
