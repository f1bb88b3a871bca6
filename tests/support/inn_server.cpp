/*
 * Runs a real INN server for the tests by driving instance.sh, and talks NNTP to it over short
 * loopback connections. Starting, feeding, changing groups and cleaning up go through the script,
 * while checks go through ask(), which opens a connection, sends its commands and returns the
 * replies as text. Posting composes articles, feeds them as an rnews batch and then asks the
 * server whether they arrived. Extra nnrpd daemons and the certificates are made on first use and
 * kept under a lock. Failures are thrown as exceptions, those from the script with its output.
 */
#include "inn_server.h"
#include "subprocess.h"

#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testsupport {
namespace {

// The instance set-up is shared with the demo, so it lives in one script.
const char* const kScript = VELK_SOURCE_DIR "/tests/support/inn/instance.sh";
constexpr int kPortTaken = 3; // instance.sh start: try another port
constexpr int kStartAttempts = 10;
constexpr int kReplyTimeoutMs = 20000;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// ---- running instance.sh

using Result = ProcessResult;

Result runScript(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> argv{"/bin/bash", kScript};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, input);
}

std::string scriptFailure(const std::string& what, const Result& r) {
    return what + " failed (status " + std::to_string(r.status) + "):\n" + r.output;
}

// ---- the scratch directory and port

std::string makeScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    // innd's control sockets live in DIR/run, and Unix socket paths are short.
    if (base.size() > 60) base = "/tmp";
    // The name adds 16 characters, so the path has at most 76, which leaves room for socket names
    // within the 108 bytes Linux allows. mkdtemp() replaces the X's in place.
    std::string path = base + "/velk-inn.XXXXXX";
    if (!mkdtemp(path.data())) fail(errnoText("mkdtemp " + path));
    return path;
}

// The kernel's pick of a free port; another process may take it before innd
// binds it, which instance.sh reports so we try again.
int freeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail(errnoText("socket"));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays 0 from the initialiser, which asks the kernel for a free one; getsockname()
    // then tells which.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
              getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    close(fd);
    if (!ok) fail(errnoText("picking a loopback port"));
    return ntohs(addr.sin_port);
}

// ---- talking NNTP

class Connection {
  public:
    explicit Connection(int port);
    ~Connection() { close(fd_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool sendLine(const std::string& line);
    std::string readLine(); // without the line end

  private:
    void fill();
    int fd_;
    std::string buf_;
    size_t pos_ = 0;
};

Connection::Connection(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) fail(errnoText("socket"));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // Closed by hand because the destructor does not run when a constructor throws.
        close(fd_);
        fail(errnoText("connecting to INN on port " + std::to_string(port)));
    }
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Returns false when the server has hung up and does not throw, so the caller can say what it was
// doing, or ignore it as for the final QUIT.
bool Connection::sendLine(const std::string& line) {
    std::string data = line + "\r\n";
    for (size_t sent = 0; sent < data.size();) {
        ssize_t n = send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

// Adds what one read brings, which may be part of a line or, after a signal, nothing; readLine()
// calls it until a newline is there. The time limit applies to each wait, not to the whole reply.
void Connection::fill() {
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, kReplyTimeoutMs);
    if (ready == 0) fail("INN sent no reply within " + std::to_string(kReplyTimeoutMs) + " ms");
    if (ready < 0 && errno != EINTR) fail(errnoText("poll"));
    // nnrpd sends a status line on its own; without a quick ACK each
    // multi-line reply stalls on delayed ACK.
    int one = 1;
    // Linux may clear this flag again by itself, so it is set before each read and not once in the
    // constructor.
    setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    char chunk[65536];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n == 0) fail("INN closed the connection");
    if (n < 0 && errno != EINTR) fail(errnoText("reading from INN"));
    if (n > 0) buf_.append(chunk, n);
}

std::string Connection::readLine() {
    size_t end;
    while ((end = buf_.find('\n', pos_)) == std::string::npos)
        fill();
    size_t len = end - pos_;
    // The length test keeps an empty line from looking at the byte before it.
    if (len > 0 && buf_[end - 1] == '\r') --len;
    std::string line = buf_.substr(pos_, len);
    pos_ = end + 1;
    // Read bytes are skipped with pos_ and erased only when they are over 64 KiB and more than
    // half the buffer. Each erase then moves less than it frees: at 70000 of 100000, 30000 bytes
    // move. Erasing after each line would make long replies slow.
    if (pos_ > 65536 && pos_ * 2 > buf_.size()) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    return line;
}

std::string verbOf(const std::string& command) {
    // Without a space find() gives npos and the whole command is the verb. Upper case matters
    // because isMultiLine() compares with "LISTGROUP".
    std::string verb = command.substr(0, command.find(' '));
    for (char& ch : verb)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return verb;
}

bool isMultiLine(const std::string& verb, const std::string& code) {
    static const std::set<std::string> blocks{"100", "101", "215", "220", "221", "222",
                                              "224", "225", "230", "231", "282"};
    // Code 211 is one line after GROUP but a list after LISTGROUP, so the verb has to decide. A
    // wrong answer here puts the conversation out of step: a block taken for one line leaves its
    // text to be read as the next status, and the reverse waits for a "." that does not come.
    return blocks.count(code) > 0 || (code == "211" && verb == "LISTGROUP");
}

// Reads one reply onto out and returns its status code.
std::string readReply(Connection& c, const std::string& verb, std::string& out) {
    std::string status = c.readLine();
    out += status + "\n";
    std::string code = status.substr(0, 3);
    if (!isMultiLine(verb, code)) return code;
    // Lines are kept dot-stuffed. A text line "." arrives as "..", so it cannot end the loop
    // early.
    for (std::string line; (line = c.readLine()) != ".";)
        out += line + "\n";
    out += ".\n";
    return code;
}

std::string unstuff(const std::string& block) {
    std::string text;
    size_t pos = 0;
    while (pos < block.size()) {
        size_t end = block.find('\n', pos);
        if (end == std::string::npos) end = block.size() - 1;
        // Skips the first of two leading dots, so "..x" becomes ".x"; other lines are copied
        // unchanged.
        if (startsWith(block.substr(pos, 2), "..")) ++pos;
        text.append(block, pos, end + 1 - pos);
        pos = end + 1;
    }
    return text;
}

// ---- composing articles

std::atomic<unsigned> counter{0};

std::string rfcDate(std::time_t t) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    // UTC, to agree with the fixed +0000. Time 0 gives "Thu, 01 Jan 1970 00:00:00 +0000". The
    // names come from the tables above, so the locale has no effect.
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %d %02d:%02d:%02d +0000", days[tm.tm_wday],
                  tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

std::string newMessageId() {
    // The counter separates IDs within this process, the process number those of tests running
    // side by side, and the time those of an earlier run with the same process number.
    return "<velk." + std::to_string(getpid()) + "." + std::to_string(++counter) + "." +
           std::to_string(std::time(nullptr)) + "@inn.test>";
}

// Returns the first match, ignoring case, or null. The pointer goes into the article and is valid
// only as long as that is.
const std::string* findHeader(const Article& a, const char* name) {
    for (const auto& [key, value] : a.headers)
        if (strcasecmp(key.c_str(), name) == 0) return &value;
    return nullptr;
}

struct Composed {
    std::string text;
    std::string messageId;
};

Composed compose(const std::string& group, const Article& a) {
    Composed c;
    const std::string* id = findHeader(a, "Message-ID");
    c.messageId = id ? *id : newMessageId();
    const std::pair<const char*, std::string> defaults[] = {
        {"Path", "velk-test!not-for-mail"},
        {"From", "Velk Tester <tester@inn.test>"},
        {"Newsgroups", group},
        {"Date", rfcDate(std::time(nullptr))},
        {"Message-ID", c.messageId},
    };
    // A default is written only where the article lacks that header, so a test can override any of
    // them, Newsgroups and Message-ID included, without a duplicate.
    for (const auto& [name, value] : defaults)
        if (!findHeader(a, name)) c.text += std::string(name) + ": " + value + "\n";
    for (const auto& [name, value] : a.headers)
        c.text += name + ": " + value + "\n";
    c.text += "\n" + a.body;
    // Completes the last line, so that in a batch the next "#! rnews" starts on a line of its own.
    if (!a.body.empty() && a.body.back() != '\n') c.text += "\n";
    return c;
}

std::string batchOf(const std::string& article) {
    // The size counts the article's bytes without this header line: 120 bytes give "#! rnews 120".
    // Such pieces can simply be joined into a larger batch.
    return "#! rnews " + std::to_string(article.size()) + "\n" + article;
}

std::string logTail(const std::string& dir) {
    // The script's status is ignored, since this text only adds to the message of another failure.
    return "\nINN's logs in " + dir + ":\n" + runScript({"log", dir}).output;
}

// The conversation of ask() with a reader on any port of the instance.
std::string converse(int port, const std::vector<std::string>& commands) {
    Connection c(port);
    std::string greeting = c.readLine();
    if (!startsWith(greeting, "200") && !startsWith(greeting, "201"))
        fail("INN greeted with: " + greeting);
    // innd answers a peer itself; nnrpd serves it after MODE READER.
    if (greeting.find("(transit mode)") != std::string::npos) {
        std::string reader = c.sendLine("MODE READER") ? c.readLine() : "";
        if (!startsWith(reader, "200") && !startsWith(reader, "201"))
            fail("INN answered MODE READER with: " + reader);
    }
    // Holds only replies to the caller's commands, not the greeting or the MODE READER answer, so
    // callers can test the start of the text for a status code.
    std::string replies;
    for (size_t i = 0; i < commands.size(); ++i) {
        std::string verb = verbOf(commands[i]);
        if (!c.sendLine(commands[i])) fail("INN hung up before " + commands[i]);
        std::string code = readReply(c, verb, replies);
        // The server wants an article, so the following commands are sent as its lines up to and
        // including ".". In {"POST", "Subject: x", "", "hi", ".", "DATE"}, four lines go as the
        // article and DATE is the next command. The lines go out as they are, so the caller does
        // any dot-stuffing.
        if (code == "340" || code == "335") {
            while (++i < commands.size() && c.sendLine(commands[i]) && commands[i] != ".") {
            }
            // An empty verb will do, because the reply to a sent article is a single line.
            readReply(c, "", replies);
        }
        // The caller has said QUIT itself, so a second one is not sent and any later commands are
        // dropped.
        if (verb == "QUIT") return replies;
    }
    c.sendLine("QUIT");
    return replies;
}

} // namespace

// ---- the server

InnServer& InnServer::shared() {
    static std::mutex lock;
    static std::unique_ptr<InnServer> server;
    static std::string failure;
    // Held during the start, so tests on several threads wait for one server and do not start
    // their own.
    std::lock_guard<std::mutex> hold(lock);
    if (!server) {
        // Once it failed, fail every later test at once with the same reason.
        if (!failure.empty()) fail(failure);
        try {
            // The pointer is set only after a successful start. Being static, it destroys the
            // server at normal exit, which stops INN.
            server = std::make_unique<InnServer>();
        } catch (const std::exception& e) {
            failure = e.what();
            throw;
        }
    }
    return *server;
}

InnServer::InnServer() : owner_(getpid()) {
    // Each try uses a new directory and port. Only a taken port leads to another try; tryStart()
    // throws on other failures.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt)
        if (tryStart()) return;
    fail("the INN test server found no free loopback port in " + std::to_string(kStartAttempts) +
         " tries");
}

bool InnServer::tryStart() {
    dir_ = makeScratchDir();
    port_ = freeLoopbackPort();
    Result r = runScript({"start", dir_, std::to_string(port_), std::to_string(owner_)});
    if (r.status == 0) return true;
    bool keep = std::getenv("VELK_KEEP_INN") && r.status != kPortTaken;
    // Cleans up here, before returning or throwing, since the destructor never runs for a server
    // whose constructor failed. A directory is kept only for a real failure, not for a taken port.
    runScript({keep ? "stop" : "remove", dir_});
    if (r.status == kPortTaken) return false;
    std::string hint =
        r.output.find("install-inn") == std::string::npos
            ? "\nThe tests need INN (.ci/install-inn.sh) and root or password-less sudo."
            : "";
    fail("the INN test server did not start (status " + std::to_string(r.status) + "):\n" +
         r.output + hint);
}

InnServer::~InnServer() {
    // A forked child that exits normally must not stop its parent's server.
    if (getpid() != owner_) return;
    bool keep = std::getenv("VELK_KEEP_INN") != nullptr;
    runScript({keep ? "stop" : "remove", dir_});
    if (keep) std::fprintf(stderr, "INN test server kept in %s\n", dir_.c_str());
}

std::string InnServer::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

void InnServer::createGroup(const std::string& name, const std::string& flag) {
    Result r = runScript({"newgroup", dir_, name, flag});
    if (r.status != 0) fail(scriptFailure("ctlinnd newgroup " + name, r));
    // Readers may see the new group a little after the script returns, so this waits until one
    // does.
    waitForGroup(name, true);
}

void InnServer::removeGroup(const std::string& name) {
    Result r = runScript({"rmgroup", dir_, name});
    if (r.status != 0) fail(scriptFailure("ctlinnd rmgroup " + name, r));
    waitForGroup(name, false);
}

void InnServer::waitForGroup(const std::string& name, bool present) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        std::string reply = ask({"GROUP " + name});
        // 211 means the group is there, 411 that it is not. Each round asks over a new connection,
        // and the deadline is checked after asking, so there is at least one try.
        if (startsWith(reply, present ? "211 " : "411 ")) return;
        if (std::chrono::steady_clock::now() > deadline)
            fail("readers still do not see the change to " + name + ": " + reply);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string InnServer::feed(const std::string& batch) {
    Result r = runScript({"rnews", dir_}, batch);
    // A zero status does not show that the articles were accepted, so post() and postMany() look
    // for them afterwards.
    if (r.status != 0) fail(scriptFailure("rnews", r) + logTail(dir_));
    return r.output;
}

std::string InnServer::post(const std::string& group, const Article& a) {
    Composed c = compose(group, a);
    std::string out = feed(batchOf(c.text));
    // Asks by message ID, which needs no selected group; 223 means the server has the article.
    if (!startsWith(ask({"STAT " + c.messageId}), "223 "))
        fail("INN did not take article " + c.messageId + ":\n" + out + logTail(dir_));
    return c.messageId;
}

std::vector<std::string> InnServer::postMany(const std::string& group,
                                             const std::vector<Article>& articles) {
    // Must be read before feeding: missingIds() looks only at numbers above it.
    long before = highWater(group);
    std::string batch;
    std::vector<std::string> ids;
    for (const Article& a : articles) {
        Composed c = compose(group, a);
        batch += batchOf(c.text);
        ids.push_back(c.messageId);
    }
    std::string out = feed(batch);
    // Looks in `group` alone, so an article whose own Newsgroups header leaves that group out
    // counts as missing.
    std::vector<std::string> missing = missingIds(group, before, ids);
    if (!missing.empty())
        fail(std::to_string(missing.size()) + " of " + std::to_string(ids.size()) +
             " articles did not arrive in " + group + ", the first " + missing.front() + ":\n" +
             out + logTail(dir_));
    return ids;
}

long InnServer::highWater(const std::string& group) {
    std::string reply = ask({"GROUP " + group});
    long count, low, high;
    // The reply reads "211 count low high name", so "211 3 5 7 misc.test" gives 7. An error reply
    // such as 411 fails to match and is thrown.
    if (std::sscanf(reply.c_str(), "211 %ld %ld %ld", &count, &low, &high) != 3)
        fail("GROUP " + group + ": " + reply);
    return high;
}

// One XHDR over the new numbers instead of a STAT per article.
std::vector<std::string> InnServer::missingIds(const std::string& group, long after,
                                               const std::vector<std::string>& ids) {
    std::string reply =
        ask({"GROUP " + group, "XHDR Message-ID " + std::to_string(after + 1) + "-"});
    std::set<std::string> seen;
    for (size_t pos = 0; pos < reply.size();) {
        size_t end = reply.find('\n', pos);
        size_t space = reply.find(' ', pos);
        // A line "8 <a@b>" yields "<a@b>". For a line without a space, find() gives one further on
        // or none, so the test skips it. The two status lines add entries too, but these match no
        // message ID.
        if (space < end) seen.insert(reply.substr(space + 1, end - space - 1));
        pos = end + 1;
    }
    std::vector<std::string> missing;
    for (const auto& id : ids)
        if (!seen.count(id)) missing.push_back(id);
    return missing;
}

std::string InnServer::ask(const std::vector<std::string>& commands) {
    // Each call has its own connection and a selected group is not carried over, so GROUP must be
    // in the same list as the commands that depend on it.
    return converse(port_, commands);
}

std::string InnServer::articleById(const std::string& messageId) {
    std::string reply = ask({"ARTICLE " + messageId});
    // Code 430 means no such article and gives ""; any other unexpected reply is thrown.
    if (startsWith(reply, "430 ")) return "";
    if (!startsWith(reply, "220 ")) fail("ARTICLE " + messageId + ": " + reply);
    size_t start = reply.find('\n') + 1;
    // readReply() always ends a block with these two bytes, so they can be cut off by count.
    size_t end = reply.size() - 2; // the closing ".\n"
    return unstuff(reply.substr(start, end - start));
}

std::string InnServer::askAt(int port, const std::vector<std::string>& commands) {
    return converse(port, commands);
}

int InnServer::startDaemon(const std::string& kind) {
    // Held during the start, so two threads asking for the same kind share one daemon.
    std::lock_guard<std::mutex> hold(lazyLock_);
    auto known = daemonPorts_.find(kind);
    if (known != daemonPorts_.end()) return known->second;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        int port = freeLoopbackPort();
        Result r = runScript({"nnrpd", dir_, kind, std::to_string(port)});
        // Only a started daemon is remembered, so after a failure the next call tries again.
        if (r.status == 0) return daemonPorts_[kind] = port;
        if (r.status != kPortTaken) fail(scriptFailure("starting nnrpd (" + kind + ")", r));
    }
    fail("nnrpd (" + kind + ") found no free loopback port");
}

int InnServer::authPort() {
    return startDaemon("auth");
}

int InnServer::tlsPort() {
    return startDaemon("tls");
}

int InnServer::wrongNamePort() {
    return startDaemon("wrongname");
}

int InnServer::idlePort() {
    return startDaemon("idle");
}

// As the daemon reads it, so the figure lives in instance.sh alone.
int InnServer::idleSeconds() const {
    std::ifstream config(dir_ + "/etc/inn-idle.conf");
    for (std::string line; std::getline(config, line);) {
        int seconds;
        // The name must be at the start of the line; the space in the format matches any amount of
        // white space, including none.
        if (std::sscanf(line.c_str(), "clienttimeout: %d", &seconds) == 1) return seconds;
    }
    fail("no clienttimeout in " + dir_ + "/etc/inn-idle.conf");
}

void InnServer::addReader(const std::string& user, const std::string& password) {
    // The password goes in as input and not as an argument, as arguments can show up in process
    // listings.
    Result r = runScript({"reader", dir_, user}, password + "\n");
    if (r.status != 0) fail(scriptFailure("adding reader " + user, r));
}

void InnServer::takeLoopbackAsPeer() {
    Result r = runScript({"peers", dir_});
    if (r.status != 0) fail(scriptFailure("taking loopback clients for a peer", r));
}

std::string InnServer::caFile() {
    // The same lock as in startDaemon() and not recursive, so neither may call the other while
    // holding it.
    std::lock_guard<std::mutex> hold(lazyLock_);
    if (!tlsMade_) {
        Result r = runScript({"tls", dir_});
        if (r.status != 0) fail(scriptFailure("making the test certificates", r));
        // Set only after success, so a failed attempt is repeated by the next call.
        tlsMade_ = true;
    }
    return dir_ + "/tls/ca.pem";
}

std::string uniqueGroupName(const std::string& stem) {
    // An empty stem becomes "x", as "test." followed by another dot would leave an empty part in
    // the name.
    std::string clean = stem.empty() ? "x" : "";
    for (unsigned char ch : stem)
        clean += std::isalnum(ch) || std::strchr("+_-.", ch) ? char(std::tolower(ch)) : '-';
    // The stem "My Group" in process 1234 with the counter at 5 gives "test.my-group.1234.5".
    // Because of the last two parts, tests sharing a stem still get separate groups.
    return "test." + clean + "." + std::to_string(getpid()) + "." + std::to_string(++counter);
}

} // namespace testsupport
