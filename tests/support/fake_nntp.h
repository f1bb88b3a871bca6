// A scripted news server on loopback for the faults a real server will not produce on
// request: refusals, truncated or giant replies, dropped connections and delays.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FakeNntp {
  public:
    // Produces a long reply piece by piece so it never sits in memory whole; "" ends it.
    using Chunks = std::function<std::string()>;

    // When a command line (without CR LF) starts with `prefix`, case-insensitively, on
    // connection `conn` (numbered in accept order, -1 = any), the server answers with
    // `reply`: raw bytes, so the test writes the CR LFs and the "." terminator itself.
    // Later rules win over earlier ones. Each firing gets a fresh copy of the rule, so a
    // `more` generator starts over; a `dynamic` that keeps state should capture by reference.
    struct Rule {
        int conn = -1;
        std::string prefix = "";
        std::string reply = "";
        // Only while this group is selected: named by the connection's last GROUP command.
        std::string group = "";
        // Sent after `reply`, for replies too big to build in advance.
        Chunks more = nullptr;
        // Builds the reply from the command instead of `reply`.
        std::function<std::string(const std::string& command)> dynamic = nullptr;
        // Byte offsets into the reply where it is cut into separate writes.
        std::vector<size_t> splitAt = {};
        int splitDelayMs = 0;
        // Close the connection once this many bytes of the reply are out (0 = before any).
        long dropAfter = -1;
        int delayMs = 0;
        bool once = false;
        // Never answer this command (later commands are still served).
        bool silent = false;
        // If set, a dot-terminated block (an article for POST) is read after `reply`, kept
        // for articles(), and answered with these raw bytes.
        std::string dataReply = "";
        // Builds the reply from the command and the group the connection selected last.
        std::function<std::string(const std::string& command, const std::string& group)> inGroup =
            nullptr;
    };

    FakeNntp();
    ~FakeNntp();
    FakeNntp(const FakeNntp&) = delete;
    FakeNntp& operator=(const FakeNntp&) = delete;

    int port() const { return port_; }
    std::string address() const; // "127.0.0.1:<port>"

    void on(Rule r);
    // The greeting line (without CR LF) for connection `conn`, -1 = all. The default is
    // "200 fake server ready (posting ok)"; "" sends nothing at all.
    void setGreeting(const std::string& line, int conn = -1);
    // The greeting as a full rule (prefix ignored), to split, delay, drop or stream it.
    void greetWith(Rule r);
    // Runs on the connection's thread right after accept, before the greeting.
    void onAccept(int conn, std::function<void()> f);
    // Closes connection `conn` right after accept, before the greeting.
    void refuseConnection(int conn);
    // Closes a connection now, whatever it is doing.
    void drop(int conn);
    // Closes the listening socket, so further connects are refused.
    void stopListening();

    std::vector<std::string> commands(int conn) const;
    // For each command, the turn it came in: the greeting is turn 0, and a
    // command starts a new turn when the server, having answered all before
    // it, had to wait for its bytes. Commands sent together share a turn,
    // so the turns count the round trips the client waited.
    std::vector<int> turns(int conn) const;
    // The same without a QUIT at the end: whether the client has said it
    // yet depends on timing.
    std::vector<std::string> commandsBeforeQuit(int conn) const;
    // The blocks read for rules with a dataReply, raw: CR LFs and dot-stuffing as sent,
    // without the terminating ".".
    std::vector<std::string> articles(int conn) const;
    // conn -1 = any connection.
    bool waitForCommand(int conn, const std::string& prefix, int timeoutMs = 5000);
    bool waitForConnections(int count, int timeoutMs = 5000);
    int connections() const;

    // status CR LF, the lines dot-stuffed with CR LF, ".\r\n".
    static std::string block(const std::string& status, const std::vector<std::string>& lines);
    // `piece` `times` times over; times < 0 goes on until the client hangs up.
    static Chunks repeat(std::string piece, long times);
    // The body of a block produced lazily: line(0) ... line(count - 1), dot-stuffed, each
    // with CR LF, then ".\r\n". The status line goes in the rule's `reply`.
    static Chunks lines(long count, std::function<std::string(long)> line);

  private:
    friend class ReplyWriter;
    void acceptLoop();
    void serve(int conn, int fd);
    bool answer(int conn, int fd, const std::string& command, std::string& pending);
    bool sendReply(int fd, const Rule& rule, const std::string& command);
    bool findRule(int conn, const std::string& command, Rule& out);
    Rule greetingRule(int conn);
    void record(int conn, const std::string& command, int turn);
    bool sleepMs(int ms);

    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<Rule> rules_;
    std::vector<bool> fired_;
    std::vector<Rule> greetings_;
    std::map<int, std::vector<std::string>> commands_;
    std::map<int, std::vector<int>> turns_;
    std::map<int, std::string> selected_;
    std::map<int, std::vector<std::string>> articles_;
    std::map<int, std::function<void()>> acceptHooks_;
    std::set<int> refused_;
    std::vector<int> fds_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stopping_{false};
    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::thread acceptThread_;
};

} // namespace testsupport
