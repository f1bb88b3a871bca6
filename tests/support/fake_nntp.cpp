/*
 * Plays a news server on loopback whose replies follow rules set by the test. One thread accepts
 * connections and starts another for each that is not refused; that one sends the greeting, then
 * reads a line, records it, picks a rule and writes the reply until the client, a rule or shutdown
 * ends it. The rules, logs and descriptors are shared with the test under mu_, and cv_ signals new
 * connections, recorded commands and shutdown. Greetings, hooks and refusals must be registered
 * before the client connects, a rule before its command arrives.
 */
#include "support/fake_nntp.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

bool startsWithNoCase(const std::string& s, const std::string& prefix) {
    // An empty prefix matches every command, so a rule without one is a catch-all.
    return s.size() >= prefix.size() && strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; the default SIGPIPE
        // would end the whole test process.
        ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// One line with its terminator as received; false when the client is gone.
// `waited` says whether any of it had to be waited for.
bool readLine(int fd, std::string& pending, std::string& line, bool* waited = nullptr) {
    if (waited) *waited = false;
    for (;;) {
        // Bytes after the line stay in pending for the next call. If one recv brings "A\r\nB\r\n",
        // the first call returns A with waited true and the second returns B with waited false.
        size_t nl = pending.find('\n');
        if (nl != std::string::npos) {
            line = pending.substr(0, nl + 1);
            pending.erase(0, nl + 1);
            return true;
        }
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (waited) *waited = true;
        pending.append(buf, static_cast<size_t>(n));
    }
}

std::string chomp(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::string stuffed(const std::string& line) {
    // A lone "." would end the block early, so it goes out as "..", and ".x" as "..x".
    return (line.starts_with(".") ? "." : "") + line + "\r\n";
}

void fail(const char* what) {
    throw std::runtime_error(std::string("fake server: ") + what + ": " + std::strerror(errno));
}

} // namespace

// Writes one reply, cutting it at the rule's split offsets and stopping at its drop point.
class ReplyWriter {
  public:
    // The rule is held by reference and must outlive the writer. The offsets are a sorted copy,
    // because write() walks them with one index that only moves forward.
    ReplyWriter(FakeNntp& server, int fd, const FakeNntp::Rule& rule)
        : server_(server), fd_(fd), rule_(rule), splits_(rule.splitAt) {
        std::sort(splits_.begin(), splits_.end());
    }

    // False once the connection is gone: dropped by the rule, the client or shutdown.
    bool write(std::string_view data) {
        // Offsets count from the start of the reply across several calls. With splitAt {3},
        // dropAfter 5 and 10 bytes of data, it sends 3, pauses, sends 2 and then returns false.
        while (!data.empty()) {
            if (dropDue()) return false;
            if (pausePending_) {
                pausePending_ = false;
                if (!server_.sleepMs(rule_.splitDelayMs)) return false;
            }
            // Skips offsets already reached. An offset of 0 or a duplicate would otherwise give a
            // length of 0, and the loop would never move on.
            while (next_ < splits_.size() && splits_[next_] <= sent_)
                ++next_;
            size_t n = data.size();
            // This cannot go below zero, since dropDue() has just shown that sent_ is still short
            // of dropAfter.
            if (rule_.dropAfter >= 0) n = std::min(n, static_cast<size_t>(rule_.dropAfter) - sent_);
            if (next_ < splits_.size()) n = std::min(n, splits_[next_] - sent_);
            if (!sendAll(fd_, data.substr(0, n))) return false;
            sent_ += n;
            data.remove_prefix(n);
            if (next_ < splits_.size() && splits_[next_] == sent_) pausePending_ = true;
        }
        return true;
    }

    // sendReply() asks this once more at the end, because write() returns true when the drop point
    // falls exactly on the last byte.
    bool dropDue() const {
        return rule_.dropAfter >= 0 && sent_ >= static_cast<size_t>(rule_.dropAfter);
    }

  private:
    FakeNntp& server_;
    int fd_;
    const FakeNntp::Rule& rule_;
    std::vector<size_t> splits_;
    size_t next_ = 0;
    size_t sent_ = 0;
    bool pausePending_ = false;
};

FakeNntp::FakeNntp() {
    // Matches every connection and sits first, so any greeting added later wins and greetingRule()
    // always finds one.
    greetings_.push_back(Rule{.reply = "200 fake server ready (posting ok)\r\n"});
    if (pipe2(wake_, O_CLOEXEC) != 0) fail("pipe");
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) fail("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname() reads back below.
    addr.sin_port = 0;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("bind");
    if (listen(listenFd_, 16) != 0) fail("listen");
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, as the loop uses listenFd_ and wake_. The socket is already listening, so
    // clients can connect as soon as the constructor returns.
    acceptThread_ = std::thread(&FakeNntp::acceptLoop, this);
}

FakeNntp::~FakeNntp() {
    {
        // Set under the lock so a thread about to sleep cannot miss the wake-up.
        std::lock_guard lock(mu_);
        stopping_ = true;
        cv_.notify_all();
    }
    // Joins the accept thread first, so no descriptor or thread can be added while the rest is
    // taken down.
    stopListening();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mu_);
        for (int fd : fds_)
            shutdown(fd, SHUT_RDWR); // unblocks recv and send
        threads.swap(threads_);
    }
    // Joined without the lock, because connection threads may need mu_ to finish.
    for (auto& t : threads)
        t.join();
    // Closed only once the threads are gone, so none of them can use a descriptor number that has
    // been given out again.
    for (int fd : fds_)
        close(fd);
    close(wake_[0]);
    close(wake_[1]);
}

std::string FakeNntp::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

void FakeNntp::on(Rule r) {
    std::lock_guard lock(mu_);
    rules_.push_back(std::move(r));
    // Runs parallel to rules_: entry i says whether rules_[i] has fired, so both must grow
    // together.
    fired_.push_back(false);
}

void FakeNntp::setGreeting(const std::string& line, int conn) {
    greetWith(Rule{.conn = conn, .reply = line.empty() ? "" : line + "\r\n"});
}

void FakeNntp::greetWith(Rule r) {
    std::lock_guard lock(mu_);
    greetings_.push_back(std::move(r));
}

void FakeNntp::onAccept(int conn, std::function<void()> f) {
    std::lock_guard lock(mu_);
    acceptHooks_[conn] = std::move(f);
}

void FakeNntp::refuseConnection(int conn) {
    std::lock_guard lock(mu_);
    refused_.insert(conn);
}

void FakeNntp::drop(int conn) {
    std::lock_guard lock(mu_);
    // Shuts down but does not close: the connection's thread may still be using the descriptor,
    // and its recv then ends the loop in serve().
    if (conn >= 0 && conn < static_cast<int>(fds_.size())) shutdown(fds_[conn], SHUT_RDWR);
}

void FakeNntp::stopListening() {
    // Makes a second call harmless, so the destructor can call this after a test already has.
    if (!acceptThread_.joinable()) return;
    (void)!write(wake_[1], "x", 1);
    // The byte in the pipe ends the poll; the join comes before the close so the loop never polls
    // a closed descriptor.
    acceptThread_.join();
    close(listenFd_);
    listenFd_ = -1;
}

void FakeNntp::acceptLoop() {
    for (;;) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // After EINTR no revents are set, so the checks below lead to another round.
        if (poll(p, 2, -1) < 0 && errno != EINTR) return;
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        // Split replies must leave as separate segments, not be merged by Nagle.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mu_);
        // The connection number is the index into fds_. Refused connections are added too, so they
        // use up a number.
        int conn = static_cast<int>(fds_.size());
        fds_.push_back(fd);
        cv_.notify_all();
        if (refused_.count(conn))
            shutdown(fd, SHUT_RDWR);
        else
            threads_.emplace_back(&FakeNntp::serve, this, conn, fd);
    }
}

void FakeNntp::serve(int conn, int fd) {
    std::function<void()> hook;
    {
        std::lock_guard lock(mu_);
        auto it = acceptHooks_.find(conn);
        if (it != acceptHooks_.end()) hook = it->second;
    }
    // Called on a copy and without the lock, so a hook may use this server's own methods, such as
    // drop() or on().
    if (hook) hook();
    if (sendReply(fd, greetingRule(conn), "")) {
        std::string pending, line;
        int turn = 0;
        bool waited = false;
        while (!stopping_ && readLine(fd, pending, line, &waited)) {
            std::string command = chomp(line);
            // Lines that came in one recv share a turn: A and B together, then C, give 1, 1, 2.
            if (waited) ++turn;
            // Recorded before answering, so a GROUP command already counts as selected when its
            // own rule is looked up.
            record(conn, command, turn);
            if (!answer(conn, fd, command, pending)) break;
        }
    }
    shutdown(fd, SHUT_RDWR);
}

// False when the connection is to be closed.
bool FakeNntp::answer(int conn, int fd, const std::string& command, std::string& pending) {
    Rule rule;
    // Rules come before the built-in answers, so a test can override QUIT and MODE READER as well.
    if (!findRule(conn, command, rule)) {
        if (startsWithNoCase(command, "QUIT")) {
            sendAll(fd, "205 bye\r\n");
            return false;
        }
        if (startsWithNoCase(command, "MODE READER")) return sendAll(fd, "200 reader\r\n");
        return sendAll(fd, "500 what?\r\n");
    }
    if (rule.inGroup) {
        std::lock_guard lock(mu_);
        // Replaces any `dynamic` of the rule. The group is captured by value now ("" if none was
        // selected), so the callback runs later without the lock.
        rule.dynamic = [f = rule.inGroup, group = selected_[conn]](const std::string& c) {
            return f(c, group);
        };
    }
    if (!sendReply(fd, rule, command)) return false;
    // A silent rule reads no block either; lines the client still sends are then taken as
    // commands.
    if (rule.dataReply.empty() || rule.silent) return true;
    std::string article, line;
    while (readLine(fd, pending, line)) {
        if (chomp(line) == ".") {
            std::lock_guard lock(mu_);
            // Stored before the reply goes out, so a test that has seen the reply finds the
            // article.
            articles_[conn].push_back(article);
            return sendAll(fd, rule.dataReply);
        }
        article += line;
    }
    return false;
}

bool FakeNntp::sendReply(int fd, const Rule& rule, const std::string& command) {
    if (rule.delayMs > 0 && !sleepMs(rule.delayMs)) return false;
    if (rule.silent) return true;
    // One writer serves both `reply` and `more`, so split and drop offsets run on from one into
    // the other.
    ReplyWriter out(*this, fd, rule);
    if (!out.write(rule.dynamic ? rule.dynamic(command) : rule.reply)) return false;
    if (rule.more) {
        for (std::string piece = rule.more(); !piece.empty(); piece = rule.more())
            if (stopping_ || !out.write(piece)) return false;
    }
    return !out.dropDue();
}

bool FakeNntp::findRule(int conn, const std::string& command, Rule& out) {
    std::lock_guard lock(mu_);
    // Searches from the back so later rules win. Only the rule chosen is marked as fired; one
    // passed over for its group stays available.
    for (size_t i = rules_.size(); i-- > 0;) {
        const Rule& r = rules_[i];
        if (r.conn != -1 && r.conn != conn) continue;
        if ((r.once && fired_[i]) || !startsWithNoCase(command, r.prefix)) continue;
        if (!r.group.empty() && selected_[conn] != r.group) continue;
        fired_[i] = true;
        // The caller gets a copy, so its callbacks can run after the lock is released.
        out = r;
        return true;
    }
    return false;
}

FakeNntp::Rule FakeNntp::greetingRule(int conn) {
    std::lock_guard lock(mu_);
    for (size_t i = greetings_.size(); i-- > 0;)
        if (greetings_[i].conn == -1 || greetings_[i].conn == conn) return greetings_[i];
    return greetings_.front();
}

void FakeNntp::record(int conn, const std::string& command, int turn) {
    std::lock_guard lock(mu_);
    commands_[conn].push_back(command);
    turns_[conn].push_back(turn);
    // Taken from the command alone, whatever the reply will be: "GROUP misc.test" selects
    // "misc.test".
    if (startsWithNoCase(command, "GROUP ")) selected_[conn] = command.substr(6);
    cv_.notify_all();
}

// False when the server is shutting down.
bool FakeNntp::sleepMs(int ms) {
    std::unique_lock lock(mu_);
    // The wait releases mu_, so other connections carry on. Signals for commands or connections
    // wake it too, but the predicate sends it back to waiting.
    return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_.load(); });
}

std::vector<std::string> FakeNntp::commands(int conn) const {
    std::lock_guard lock(mu_);
    auto it = commands_.find(conn);
    return it == commands_.end() ? std::vector<std::string>{} : it->second;
}

std::vector<int> FakeNntp::turns(int conn) const {
    std::lock_guard lock(mu_);
    auto it = turns_.find(conn);
    return it == turns_.end() ? std::vector<int>{} : it->second;
}

std::vector<std::string> FakeNntp::commandsBeforeQuit(int conn) const {
    std::vector<std::string> list = commands(conn);
    if (!list.empty() && list.back() == "QUIT") list.pop_back();
    return list;
}

std::vector<std::string> FakeNntp::articles(int conn) const {
    std::lock_guard lock(mu_);
    auto it = articles_.find(conn);
    return it == articles_.end() ? std::vector<std::string>{} : it->second;
}

bool FakeNntp::waitForCommand(int conn, const std::string& prefix, int timeoutMs) {
    std::unique_lock lock(mu_);
    // Looks at everything recorded so far, so a command that arrived before the call counts at
    // once.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& [c, list] : commands_) {
            if (conn != -1 && c != conn) continue;
            for (const auto& command : list)
                if (startsWithNoCase(command, prefix)) return true;
        }
        return false;
    });
}

bool FakeNntp::waitForConnections(int count, int timeoutMs) {
    std::unique_lock lock(mu_);
    // Refused and ended connections count too, as fds_ never shrinks.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return static_cast<int>(fds_.size()) >= count; });
}

int FakeNntp::connections() const {
    std::lock_guard lock(mu_);
    return static_cast<int>(fds_.size());
}

std::string FakeNntp::block(const std::string& status, const std::vector<std::string>& lines) {
    std::string out = status + "\r\n";
    for (const auto& line : lines)
        out += stuffed(line);
    return out + ".\r\n";
}

FakeNntp::Chunks FakeNntp::repeat(std::string piece, long times) {
    // The counter lives in the function object, so each copy counts on its own. With `times` at 0
    // the first call already returns "".
    return [piece = std::move(piece), times, done = 0L]() mutable -> std::string {
        if (times >= 0 && done >= times) return "";
        ++done;
        return piece;
    };
}

FakeNntp::Chunks FakeNntp::lines(long count, std::function<std::string(long)> line) {
    // Lines go out in batches; one write per line would make large blocks slow to send.
    return [count, line = std::move(line), next = 0L, ended = false]() mutable -> std::string {
        std::string chunk;
        while (next < count && chunk.size() < 16384)
            chunk += stuffed(line(next++));
        // If the last batch already reached 16384 bytes, the terminator goes alone in the next
        // call; `ended` then makes the call after that return "". A count of 0 gives just the
        // terminator.
        if (next == count && !ended && chunk.size() < 16384) {
            chunk += ".\r\n";
            ended = true;
        }
        return chunk;
    };
}

} // namespace testsupport
