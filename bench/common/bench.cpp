#include "common/bench.h"

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "loader/loader.h"
#include "nntp/nntp.h"
#include "support/inn_server.h"

namespace bench {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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

PlainClient::PlainClient(int port, bool quickAck)
    : fd_(connectLoopback(port)), quickAck_(quickAck) {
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

PipeliningClient::PipeliningClient(int port) : fd_(connectLoopback(port)) {}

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
    for (;;) {
        size_t end = buffer_.find("\r\n", start_);
        if (end != std::string::npos) {
            line.assign(buffer_, start_, end - start_);
            start_ = end + 2;
            return true;
        }
        buffer_.erase(0, start_);
        start_ = 0;
        char buf[65536];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        buffer_.append(buf, static_cast<size_t>(n));
    }
}

void PipeliningClient::readBlock() {
    std::string line;
    readLine(line);
    while (readLine(line) && line != ".") {
    }
}

double runVelkLoader(const std::string& address, const std::vector<std::string>& groups) {
    openConnections(address);
    std::string line;
    for (Connection* c : {&foregroundConnection, &backgroundConnection}) {
        readStatusLine(*c, line);
        sendCommand(*c, "MODE READER\r\n");
        readStatusLine(*c, line);
    }
    std::vector<GroupRequest> requests;
    for (const std::string& g : groups)
        requests.push_back({g, {}, true});
    std::mutex m;
    std::condition_variable done;
    bool last = false;
    LoaderOutput output;
    output.loaded = [&, lastSlot = static_cast<int>(groups.size()) - 1](int slot, GroupLoad&&) {
        std::lock_guard<std::mutex> g(m);
        if (slot == lastSlot) last = true;
        done.notify_all();
    };
    output.failed = [](const std::string& why) {
        fprintf(stderr, "the loader failed: %s", why.c_str());
        exit(1);
    };
    auto start = std::chrono::steady_clock::now();
    startBackgroundLoader(std::move(requests), std::move(output));
    std::unique_lock<std::mutex> g(m);
    done.wait(g, [&] { return last; });
    return secondsSince(start);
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

std::vector<Binary> velkBinaries() {
    std::vector<Binary> binaries{{"velk", VELK_BINARY}};
    const char* old = getenv("VELK_OLD_BINARY");
    if (old && *old) binaries.push_back({"previous velk", old});
    return binaries;
}

namespace {

std::vector<double> sorted(std::vector<double> v) {
    if (v.empty()) v.push_back(0);
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

double Runs::median() const {
    std::vector<double> v = sorted(values);
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Runs::low() const {
    return sorted(values).front();
}

double Runs::high() const {
    return sorted(values).back();
}

void printRuns(const std::string& what, const Runs& runs, double scale, const std::string& unit) {
    printf("  %-58s %12.3f %s (%.3f .. %.3f, %zu runs)\n", what.c_str(), runs.median() * scale,
           unit.c_str(), runs.low() * scale, runs.high() * scale, runs.values.size());
}

ScratchEtc::ScratchEtc(const std::vector<std::string>& groups) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velk-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern + "/";
    if (groups.empty()) return;
    std::ofstream grp(path + "news.grp");
    for (const std::string& g : groups)
        grp << g << "\n";
}

ScratchEtc::~ScratchEtc() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

long statusKb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long kb = 0;
    while (in >> key) {
        if (key == field + ":") {
            in >> kb;
            return kb;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

} // namespace bench
