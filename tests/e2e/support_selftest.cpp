// Checks that the terminal driver and the fake server behave as the end-to-end tests assume.
#include "support/fake_nntp.h"
#include "support/latency_proxy.h"
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

using testsupport::Color;
using testsupport::FakeNntp;
using testsupport::Key;
using testsupport::LatencyProxy;
using testsupport::Terminal;

namespace {

// Runs a script on a terminal of 25 rows and 80 columns. Tests that resize or look at row numbers
// start from this size.
Terminal shell(const std::string& script, Terminal::Env env = {}, std::string cwd = "") {
    return Terminal({"/bin/sh", "-c", script}, std::move(env), 25, 80, std::move(cwd));
}

// The script stops at two one-byte reads, which lets the test look at it in three states: drawn,
// after the first key, and after the exit. The first key is printed back by the script itself,
// since terminal echo is off; the second only lets it go on.
TEST(TerminalSupport, SeesScreenColoursBellsKeysAndExit) {
    // Prints to the primary screen, then draws on the alternate one in raw mode, as velk does.
    Terminal t({"/bin/sh", "-c",
                "printf 'before\\n'; printf '\\033[?1049h\\033[H\\033[2J';"
                "printf '\\033[31mred\\033[0m \\033[1;94mbright\\033[0m \\033[42mgreen\\033[0m "
                "plain \\344\\270\\255x\\033[?25l\\a\\a';"
                "stty raw -echo; k=$(dd bs=1 count=1 2>/dev/null); printf ' got:%s' \"$k\";"
                "dd bs=1 count=1 >/dev/null 2>&1; stty -raw echo; printf '\\033[?1049l'; exit 3"});
    // The bells are the last thing drawn, so once both are counted all the text and colours before
    // them are on the screen.
    ASSERT_TRUE(t.waitUntil([&] { return t.bells() == 2; })) << t.screen();
    EXPECT_EQ(t.row(0), "red bright green plain 中x");
    // Colours are palette indexes: code 31 gives 1, and the bright code 94 gives 8 + 4 = 12. An
    // index of -1 means the terminal's default colour.
    EXPECT_EQ(t.fg(0, 0), Color{1});
    EXPECT_FALSE(t.bold(0, 0));
    EXPECT_EQ(t.fg(0, 4), Color{12});
    EXPECT_TRUE(t.bold(0, 4));
    EXPECT_EQ(t.bg(0, 11), Color{2});
    EXPECT_EQ(t.fg(0, 11), Color{-1});
    EXPECT_EQ(t.bg(0, 17), Color{-1});
    EXPECT_EQ(t.fg(0, 25), Color{-1}); // the x after the double-width character
    EXPECT_TRUE(t.altScreen());
    EXPECT_FALSE(t.cursorVisible());
    // The double-width character fills columns 23 and 24 and x takes column 25, so the cursor
    // rests at 26. Counting characters instead of cells would give 25.
    EXPECT_EQ(t.cursor(), std::make_pair(0, 26));

    t.send("q");
    ASSERT_TRUE(t.waitForText("got:q")) << t.screen();
    EXPECT_FALSE(t.echoRestored());
    t.send("z");
    EXPECT_EQ(t.waitExit(), 3) << t.exitReport();
    // Leaving the alternate screen must bring back what the primary one held, with nothing of the
    // drawing left on it.
    EXPECT_EQ(t.row(0), "before");
    EXPECT_EQ(t.screen().find("red"), std::string::npos);
    EXPECT_TRUE(t.echoRestored());
}

TEST(TerminalSupport, PassesEnvironmentAndDirectory) {
    // The path is resolved first because the shell's pwd may print the real directory when the
    // temporary one is reached through a symbolic link.
    auto dir = std::filesystem::canonical(std::filesystem::temp_directory_path()).string();
    // The form ${NAME-word} gives the word only when the variable is missing, not when it is
    // empty. So "nohome" proves that kUnset removes HOME from the environment.
    Terminal t = shell("echo \"$TERM|${VELK_X-unset}|${HOME-nohome}|$(pwd)\"",
                       {{"VELK_X", "set"}, {"HOME", testsupport::kUnset}}, dir);
    EXPECT_EQ(t.waitExit(), 0) << t.exitReport();
    EXPECT_EQ(t.row(0), "xterm-256color|set|nohome|" + dir);
}

// A program blocks once the terminal's buffer is full, so this exits only if the driver keeps
// reading while it waits. The last lines must also survive the flood.
TEST(TerminalSupport, FloodOfOutputDoesNotBlockTheProgram) {
    Terminal t = shell("seq 1 50000; echo done");
    EXPECT_EQ(t.waitExit(), 0) << t.exitReport();
    EXPECT_NE(t.screen().find("50000\ndone"), std::string::npos) << t.screen();
}

TEST(TerminalSupport, ResizeSignalsTheProgramAndDeathBySignalIsReported) {
    // The trap is set before "ready" is printed, so the resize cannot arrive too early. The sleeps
    // are short because a shell runs a trap only after the current command ends.
    Terminal t = shell("trap 'stty size' WINCH; echo ready; while :; do sleep 0.05; done");
    ASSERT_TRUE(t.waitForText("ready"));
    t.resize(30, 100);
    EXPECT_TRUE(t.waitForText("30 100")) << t.screen();
    EXPECT_EQ(t.rows(), 30);
    kill(t.pid(), SIGTERM);
    // Death by a signal has no exit status, so waitExit() gives -1 and the signal number is found
    // in the report.
    EXPECT_EQ(t.waitExit(), -1);
    EXPECT_NE(t.exitReport().find("signal 15"), std::string::npos) << t.exitReport();
}

// A bare socket client, so the server is checked without velk's own NNTP code.
class Client {
  public:
    // Connects to the loopback address and only records a failure, so that a test can expect a
    // refused connection. The 5 second receive limit turns a server that never answers into a
    // failed check instead of a hanging test.
    explicit Client(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client() { close(fd_); }
    bool connected() const { return connected_; }
    void send(const std::string& s) {
        // MSG_NOSIGNAL makes writing to a closed connection return an error; otherwise SIGPIPE
        // would end the whole test program. The assertion leaves only this method, so the calling
        // test goes on.
        ASSERT_EQ(::send(fd_, s.data(), s.size(), MSG_NOSIGNAL), (ssize_t)s.size());
    }
    // One line without CR LF; "<eof>" when the server closed first.
    std::string line() {
        // One read may hold part of a line or several lines. The loop reads until a newline is
        // there, and what follows it stays in buf_ for the next call. Silence until the receive
        // limit also gives "<eof>", because receive() does not tell it from a close.
        size_t nl;
        while ((nl = buf_.find('\n')) == std::string::npos) {
            std::string more = receive();
            if (more.empty()) return "<eof>";
            buf_ += more;
        }
        std::string out = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return out.ends_with('\r') ? out.substr(0, out.size() - 1) : out;
    }
    // Returns the first line of the answer only. The rest of a multi-line reply must be fetched
    // with line() before the next command, or it would be taken for that command's answer.
    std::string command(const std::string& cmd) {
        send(cmd + "\r\n");
        return line();
    }
    // What one read returns; "" at end of stream or after 5 s of silence.
    std::string readSome() { return buf_.empty() ? receive() : std::exchange(buf_, ""); }
    std::string readToEof() {
        std::string all, piece;
        while (!(piece = readSome()).empty())
            all += piece;
        return all;
    }
    // Looks at the socket and not at buf_, so earlier lines must have been read. A close by the
    // server also makes the socket readable and counts as noise.
    bool quietFor(int ms) {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, ms) == 0;
    }

  private:
    // Makes one recv call and returns what has arrived, without waiting for more; the test of
    // split replies depends on that. End of stream, an error and the time limit all give an empty
    // string.
    std::string receive() {
        char chunk[65536];
        ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        return n > 0 ? std::string(chunk, static_cast<size_t>(n)) : "";
    }

    int fd_;
    // Bytes received but not yet handed out; line() and readSome() both take from here before they
    // read the socket.
    std::string buf_;
    bool connected_ = false;
};

TEST(FakeNntpSupport, AnswersByRulesAndRecordsCommands) {
    FakeNntp srv;
    srv.on({.prefix = "GROUP", .reply = "211 3 1 3 misc.test\r\n"});
    // A later rule wins over an earlier one and case is ignored: "GROUP NoSuch" fits both rules
    // and gets the 411, while "GROUP misc.test" falls through to the first.
    srv.on({.prefix = "group nosuch", .reply = "411 no such group\r\n"});
    // block() doubles a leading dot and adds the closing dot line, so ".x" arrives as "..x". The
    // rule is used up after one answer, and the second LIST gets the 500 reply for unknown
    // commands.
    srv.on({.prefix = "LIST",
            .reply = FakeNntp::block("215 list", {"misc.test 3 1 y", ".x"}),
            .once = true});
    srv.on({.prefix = "STAT ",
            .dynamic = [](const std::string& c) { return "223 " + c.substr(5) + " <a@b>\r\n"; }});
    Client c(srv.port());
    EXPECT_EQ(c.line(), "200 fake server ready (posting ok)");
    EXPECT_EQ(c.command("MODE READER"), "200 reader");
    EXPECT_EQ(c.command("GROUP misc.test"), "211 3 1 3 misc.test");
    EXPECT_EQ(c.command("GROUP NoSuch"), "411 no such group");
    EXPECT_EQ(c.command("LIST"), "215 list");
    EXPECT_EQ(c.line(), "misc.test 3 1 y");
    EXPECT_EQ(c.line(), "..x");
    EXPECT_EQ(c.line(), ".");
    EXPECT_EQ(c.command("LIST"), "500 what?");
    EXPECT_EQ(c.command("STAT 7"), "223 7 <a@b>");
    EXPECT_EQ(c.command("QUIT"), "205 bye");
    EXPECT_EQ(c.line(), "<eof>");
    // Commands are recorded as typed, in order, including repeats and those that no rule answers.
    EXPECT_EQ(srv.commands(0),
              (std::vector<std::string>{"MODE READER", "GROUP misc.test", "GROUP NoSuch", "LIST",
                                        "LIST", "STAT 7", "QUIT"}));
}

TEST(FakeNntpSupport, SplitReplyArrivesInPiecesAfterTheDelay) {
    FakeNntp srv;
    srv.on({.prefix = "GROUP", .reply = "211 1 1 1 g\r\n", .splitAt = {3}, .splitDelayMs = 300});
    Client c(srv.port());
    // The greeting must be taken first, or readSome() would return it instead of the first piece.
    c.line();
    c.send("GROUP g\r\n");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.readSome(), "211");
    EXPECT_EQ(c.readSome(), " 1 1 1 g\r\n");
    // The limit is below the 300 ms delay because the clock starts after the command was sent,
    // when the server may already be waiting.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST(FakeNntpSupport, DropsTheConnectionPartWayThroughAReply) {
    const std::string reply = "220 0 <a@b>\r\nPath: x\r\n";
    struct Case {
        long dropAfter;
        // The cases cut before the first byte, after "220 0 <a@b" and after the complete reply; in
        // the last one the connection still drops although nothing is missing.
        std::string received;
    } cases[] = {{0, ""}, {10, reply.substr(0, 10)}, {(long)reply.size(), reply}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.dropAfter);
        FakeNntp srv;
        srv.on({.prefix = "ARTICLE", .reply = reply, .dropAfter = tc.dropAfter});
        Client c(srv.port());
        c.line();
        c.send("ARTICLE 1\r\n");
        EXPECT_EQ(c.readToEof(), tc.received);
    }
}

TEST(FakeNntpSupport, SilentAndDelayedAnswers) {
    FakeNntp srv;
    srv.on({.prefix = "HEAD", .silent = true});
    srv.on({.prefix = "DATE", .reply = "111 20240101000000\r\n", .delayMs = 300});
    Client c(srv.port());
    c.line();
    c.send("HEAD 1\r\n");
    EXPECT_TRUE(c.quietFor(300));
    // The unanswered command leaves the connection open, so the next one is still answered on it.
    // Its 300 ms delay covers the 150 ms of silence checked below.
    c.send("DATE\r\n");
    EXPECT_TRUE(c.quietFor(150));
    EXPECT_EQ(c.line(), "111 20240101000000");
}

TEST(FakeNntpSupport, KeepsConnectionsApartAndRefusesOnRequest) {
    FakeNntp srv;
    // Connections are numbered from 0 in the order they are made, so this refuses the second
    // client and the next line greets the third.
    srv.refuseConnection(1);
    srv.setGreeting("400 too busy", 2);
    srv.on({.conn = 0, .prefix = "DATE", .reply = "111 0\r\n"});
    Client first(srv.port()), second(srv.port());
    EXPECT_EQ(first.line(), "200 fake server ready (posting ok)");
    // A refused connection is accepted and then closed without a greeting, so it still counts
    // among the three. After stopListening() the connect itself fails.
    EXPECT_EQ(second.readToEof(), "");
    Client third(srv.port());
    EXPECT_EQ(third.line(), "400 too busy");
    EXPECT_EQ(third.command("DATE"), "500 what?");
    EXPECT_EQ(first.command("DATE"), "111 0");
    EXPECT_EQ(srv.connections(), 3);
    srv.stopListening();
    EXPECT_FALSE(Client(srv.port()).connected());
}

TEST(FakeNntpSupport, StreamsGiantAndEndlessReplies) {
    FakeNntp srv;
    srv.on({.prefix = "ARTICLE",
            .reply = "220 0 <a@b>\r\n",
            .more = FakeNntp::lines(200000, [](long i) { return "." + std::to_string(i); })});
    srv.on({.prefix = "BODY", .more = FakeNntp::repeat(std::string(65536, 'x'), -1)});
    Client c(srv.port());
    c.line();
    EXPECT_EQ(c.command("ARTICLE 1"), "220 0 <a@b>");
    long count = 0;
    // The count moves on only when the next expected number arrives, so a lost, repeated or
    // swapped line keeps it from reaching 200000. Each line starts with a dot and is therefore
    // expected with two.
    for (std::string l = c.line(); l != "." && l != "<eof>"; l = c.line())
        if (l == ".." + std::to_string(count)) ++count;
    EXPECT_EQ(count, 200000);
    c.send("BODY 1\r\n");
    size_t received = 0;
    // The reply never ends, so the loop stops by itself at 4 MiB. The starting "x" only gets it
    // past the first check for an empty piece.
    for (std::string piece = "x"; !piece.empty() && received < (4u << 20);) {
        piece = c.readSome();
        received += piece.size();
    }
    EXPECT_GE(received, 4u << 20);
    // Hanging up mid-stream must not keep the server's destructor waiting.
}

TEST(FakeNntpSupport, ReadsAPostedArticle) {
    FakeNntp srv;
    srv.on({.prefix = "POST", .reply = "340 send it\r\n", .dataReply = "240 posted\r\n"});
    Client c(srv.port());
    c.line();
    EXPECT_EQ(c.command("POST"), "340 send it");
    c.send("Subject: hi\r\n\r\n..dot\r\n.\r\n");
    EXPECT_EQ(c.line(), "240 posted");
    EXPECT_TRUE(srv.waitForCommand(0, "post"));
    EXPECT_FALSE(srv.waitForCommand(0, "IHAVE", 100));
    // The article is kept as it was sent: the doubled dot stays, and only the closing dot line is
    // left off.
    EXPECT_EQ(srv.articles(0), (std::vector<std::string>{"Subject: hi\r\n\r\n..dot\r\n"}));
}

TEST(LatencyProxySupport, DelaysEachWayButLetsPipelinedCommandsTravelTogether) {
    using Ms = std::chrono::milliseconds;
    FakeNntp srv;
    srv.on({.prefix = "GROUP", .reply = "211 1 1 1 g\r\n"});
    srv.on({.prefix = "ARTICLE",
            .reply = "220 1 <a@b>\r\n",
            .more = FakeNntp::lines(20000, [](long i) { return "line " + std::to_string(i); })});
    // The proxy holds data back for 40 ms in each direction, so a command and its answer take at
    // least 80 ms.
    LatencyProxy proxy(srv.port(), 40);
    auto start = std::chrono::steady_clock::now();
    auto since = [&] {
        return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start).count();
    };
    Client c(proxy.port());
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(c.line(), "200 fake server ready (posting ok)");
    EXPECT_GE(since(), 40) << "the greeting comes one delay late";
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.command("GROUP g"), "211 1 1 1 g");
    EXPECT_GE(since(), 80) << "a round trip costs both delays";
    start = std::chrono::steady_clock::now();
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += "GROUP g\r\n";
    // One at a time, ten round trips would take at least 800 ms. Sent together they share the
    // delays, and the 400 ms limit tells the two apart with room for a slow machine.
    c.send(ten);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(c.line(), "211 1 1 1 g");
    EXPECT_GE(since(), 80);
    EXPECT_LT(since(), 400) << "ten commands sent together come back together";
    c.send("ARTICLE 1\r\n");
    ASSERT_EQ(c.line(), "220 1 <a@b>");
    long count = 0;
    for (std::string l = c.line(); l != "." && l != "<eof>"; l = c.line())
        if (l == "line " + std::to_string(count)) ++count;
    EXPECT_EQ(count, 20000) << "every byte passes unchanged and in order";
    c.send("QUIT\r\n");
    EXPECT_EQ(c.line(), "205 bye");
    EXPECT_EQ(c.line(), "<eof>") << "the server's close reaches the client";
    EXPECT_EQ(proxy.connections(), 1);
}

} // namespace
