// Status lines and dot-terminated blocks read from a socket pair whose other
// end the test writes as the server.
#include <gtest/gtest.h>

#include <chrono>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include "nntp/nntp.h"

namespace {

using namespace std::chrono_literals;

class Framing : public ::testing::Test {
  protected:
    void SetUp() override {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        conn.fd = sv[0];
        server = sv[1];
        // Room for a whole capped block, so that it can be queued before reading.
        int size = 1 << 20;
        setsockopt(server, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        setsockopt(conn.fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        // A fault that makes the reader wait for bytes that never come ends
        // in a failed read instead of a hung test.
        timeval limit{10, 0};
        setsockopt(conn.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    void TearDown() override {
        if (writer.joinable()) writer.join();
        closeServer();
        if (conn.fd >= 0) close(conn.fd);
    }

    // Queues bytes for the reader without blocking; the test fails if they
    // do not fit.
    void serve(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = send(server, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            ASSERT_GT(n, 0) << "socket buffer full";
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }
    // Writes from a thread: for data larger than the socket buffer or sent
    // later than the read starts.
    void serveLater(std::vector<std::string> pieces, std::chrono::milliseconds gap) {
        writer = std::thread([this, pieces = std::move(pieces), gap] {
            for (const std::string& p : pieces) {
                std::this_thread::sleep_for(gap);
                for (size_t done = 0; done < p.size();) {
                    ssize_t n = send(server, p.data() + done, p.size() - done, MSG_NOSIGNAL);
                    if (n <= 0) return;
                    done += static_cast<size_t>(n);
                }
            }
        });
    }
    void closeServer() {
        if (server >= 0) close(server);
        server = -1;
    }

    Connection conn{false};
    int server = -1;
    std::thread writer;
};

// The lines of a block without their CR LF, the terminating line excluded.
std::vector<std::string> blockLines(const std::string& block) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = block.find("\r\n", at)) != std::string::npos; at = end + 2) {
        std::string line = block.substr(at, end - at);
        if (line == ".") break;
        lines.push_back(line);
    }
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

// Reads portions until the block is complete; each portion must end in the
// terminating line right after a whole line.
std::vector<std::string> readWholeBlock(Connection& c, int& portions) {
    std::vector<std::string> lines;
    std::string block;
    portions = 0;
    do {
        readTextResponse(c, block);
        ++portions;
        EXPECT_GE(block.size(), 3u);
        EXPECT_EQ(block.substr(block.size() - 3), ".\r\n");
        if (block.size() > 3) {
            EXPECT_EQ(block.substr(block.size() - 5, 2), "\r\n");
        }
        EXPECT_LE(block.size(), textBlockCap + receiveSize * 9);
        for (std::string& l : blockLines(block))
            lines.push_back(std::move(l));
    } while (c.responseTruncated);
    return lines;
}

// Numbered lines of assorted lengths, some longer than a receive buffer.
std::vector<std::string> sampleLines(size_t totalBytes) {
    std::vector<std::string> lines;
    size_t total = 0;
    for (int i = 0; total < totalBytes; ++i) {
        size_t len = i % 97 == 50 ? 9000 : static_cast<size_t>(i * 37 % 150);
        std::string l = std::to_string(i) + " " + std::string(len, 'a' + i % 26);
        if (i % 11 == 3) l = "." + l; // dot-stuffed
        total += l.size() + 2;
        lines.push_back(std::move(l));
    }
    return lines;
}

TEST_F(Framing, StatusLineCodeAndText) {
    serve("211 3 1 3 g\r\n");
    std::string line;
    EXPECT_EQ(readStatusLine(conn, line), 211);
    EXPECT_EQ(line, "211 3 1 3 g");
}

TEST_F(Framing, BareCodeLineEndsAtItsCrLf) {
    serve("205\r\n200 next\r\n");
    std::string line;
    EXPECT_EQ(readStatusLine(conn, line), 205);
    EXPECT_EQ(line, "205");
    EXPECT_EQ(readStatusLine(conn, line), 200);
    EXPECT_EQ(line, "200 next");
}

TEST_F(Framing, LoneCrStaysInTheStatusLine) {
    serve("200 a\rb\r\n");
    std::string line;
    EXPECT_EQ(readStatusLine(conn, line), 200);
    EXPECT_EQ(line, "200 a\rb");
}

TEST_F(Framing, CrLfSplitAcrossReceives) {
    serve("200 ok\r");
    serveLater({"\n201 next\r\n"}, 30ms);
    std::string line;
    EXPECT_EQ(readStatusLine(conn, line), 200);
    EXPECT_EQ(line, "200 ok");
    EXPECT_EQ(readStatusLine(conn, line), 201);
}

TEST_F(Framing, HugeStatusLineIsCutAndTheNextOneReads) {
    serveLater({"299 " + std::string(1 << 20, 'x') + "\r\n201 next\r\n"}, 0ms);
    std::string line;
    EXPECT_EQ(readStatusLine(conn, line), 299);
    EXPECT_LE(line.size(), maxStatusLine);
    EXPECT_EQ(line.substr(0, 6), "299 xx");
    EXPECT_EQ(readStatusLine(conn, line), 201);
    EXPECT_EQ(line, "201 next");
}

TEST_F(Framing, HugeStatusLineOfLoneCrsIsCut) {
    std::string junk;
    for (int i = 0; i < 1 << 19; ++i)
        junk += "\rx";
    serveLater({"299 " + junk + "\r\n201 next\r\n"}, 0ms);
    std::string line;
    EXPECT_EQ(readStatusLine(conn, line), 299);
    EXPECT_LE(line.size(), maxStatusLine);
    EXPECT_EQ(readStatusLine(conn, line), 201);
}

TEST_F(Framing, BytesAfterTheStatusLineStayForTheBlock) {
    serve("221 1 <a@b> head\r\nSubject: hi\r\n.\r\n");
    std::string line, block;
    EXPECT_EQ(readStatusLine(conn, line), 221);
    EXPECT_EQ(readTextResponse(conn, block), 16u);
    EXPECT_EQ(block, "Subject: hi\r\n.\r\n");
    EXPECT_FALSE(conn.responseTruncated);
}

TEST_F(Framing, EmptyBlock) {
    serve(".\r\n");
    std::string block;
    EXPECT_EQ(readTextResponse(conn, block), 3u);
    EXPECT_EQ(block, ".\r\n");
    EXPECT_FALSE(conn.responseTruncated);
}

TEST_F(Framing, DotStuffedAndDotLikeLinesAreKeptAsTheyCame) {
    const std::string text = "..\r\n..x\r\n.x\r\n.\rx\r\nbare\nlf\r\n.\r\n";
    serve(text + "200 after\r\n");
    std::string block, line;
    readTextResponse(conn, block);
    EXPECT_EQ(block, text);
    EXPECT_EQ(readStatusLine(conn, line), 200);
}

TEST_F(Framing, TwoRepliesBackToBack) {
    serve("211 a\r\nx\r\n.\r\n223 b\r\n");
    std::string line, block;
    EXPECT_EQ(readStatusLine(conn, line), 211);
    readTextResponse(conn, block);
    EXPECT_EQ(block, "x\r\n.\r\n");
    EXPECT_EQ(readStatusLine(conn, line), 223);
    EXPECT_EQ(line, "223 b");
}

// The terminator must be found wherever the reply is split between receives.
TEST_F(Framing, TerminatorSplitAtEveryPoint) {
    const std::string block = "a\r\n..\r\nb\r\n.\r\n";
    const std::string reply = block + "200 next\r\n";
    for (size_t split = 1; split < block.size() + 2; ++split) {
        SCOPED_TRACE("split at " + std::to_string(split));
        TearDown();
        SetUp();
        serve(reply.substr(0, split));
        serveLater({reply.substr(split)}, 20ms);
        std::string got, line;
        readTextResponse(conn, got);
        EXPECT_EQ(got, block);
        EXPECT_FALSE(conn.responseTruncated);
        EXPECT_EQ(readStatusLine(conn, line), 200);
    }
}

TEST_F(Framing, BlockBeyondTheCapComesInPortions) {
    const std::vector<std::string> lines = sampleLines(400000);
    serveLater({joinLines(lines) + ".\r\n", "200 after\r\n"}, 0ms);
    std::string first;
    readTextResponse(conn, first);
    ASSERT_TRUE(conn.responseTruncated);
    std::vector<std::string> got = blockLines(first);
    int portions = 0;
    for (std::string& l : readWholeBlock(conn, portions))
        got.push_back(std::move(l));
    EXPECT_GE(portions, 2);
    EXPECT_EQ(got, lines); // nothing lost or duplicated
    std::string line;
    EXPECT_EQ(readStatusLine(conn, line), 200);
}

// A caller that wants what has come sooner asks for small portions first.
TEST_F(Framing, SmallPortionsThenLargeOnesLoseNothing) {
    const std::vector<std::string> lines = sampleLines(200000);
    serveLater({joinLines(lines) + ".\r\n", "200 after\r\n"}, 0ms);
    std::vector<std::string> got;
    for (int small = 0; small < 3; ++small) {
        std::string portion;
        readTextResponse(conn, portion, 16 * 1024);
        ASSERT_TRUE(conn.responseTruncated);
        EXPECT_LE(portion.size(), 16 * 1024 + receiveSize * 9);
        EXPECT_EQ(portion.substr(portion.size() - 5), "\r\n.\r\n") << "whole lines";
        for (std::string& l : blockLines(portion))
            got.push_back(std::move(l));
    }
    int portions = 0;
    for (std::string& l : readWholeBlock(conn, portions))
        got.push_back(std::move(l));
    EXPECT_EQ(got, lines);
    std::string line;
    EXPECT_EQ(readStatusLine(conn, line), 200);
}

TEST_F(Framing, DrainDropsTheRestOfACappedBlock) {
    serveLater({joinLines(sampleLines(300000)) + ".\r\n", "223 after\r\n"}, 0ms);
    std::string block, line;
    readTextResponse(conn, block);
    ASSERT_TRUE(conn.responseTruncated);
    drainTextResponse(conn, block);
    EXPECT_FALSE(conn.responseTruncated);
    EXPECT_EQ(readStatusLine(conn, line), 223);
}

// The rest of a capped block taken in as it comes, while the user goes on:
// a receive that ends inside a line or inside the terminating line leaves
// the block unfinished, never waiting, and the next one ends it.
TEST_F(Framing, TheRestOfACappedBlockIsGatheredAsItComes) {
    const std::string head = joinLines(sampleLines(20000));
    const std::string rest = "tail line\r\n..stuffed\r\n.\r\n";
    for (size_t split = 0; split < rest.size(); ++split) {
        SCOPED_TRACE("split at " + std::to_string(split));
        TearDown();
        SetUp();
        serve(head + rest.substr(0, split));
        std::string block;
        readTextResponse(conn, block, 4096);
        ASSERT_TRUE(conn.responseTruncated);
        block.resize(block.size() - 3);
        auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(gatherTextResponse(conn, block));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "it waited";
        EXPECT_TRUE(conn.responseTruncated);
        serve(rest.substr(split) + "200 after\r\n");
        EXPECT_TRUE(gatherTextResponse(conn, block));
        EXPECT_FALSE(conn.responseTruncated);
        EXPECT_EQ(block, head + rest);
        EXPECT_EQ(conn.error, NetError::none);
        std::string line;
        EXPECT_EQ(readStatusLine(conn, line), 200) << "nothing of the next reply taken";
    }
}

TEST_F(Framing, AwaitingTheRestWaitsForMoreOfIt) {
    serve("first\r\n");
    std::string block;
    readTextResponse(conn, block, 1);
    ASSERT_TRUE(conn.responseTruncated);
    block.resize(block.size() - 3);
    serveLater({"second\r\n", "third\r\n.\r\n"}, 50ms);
    ASSERT_TRUE(awaitTextResponse(conn, block));
    EXPECT_EQ(block.substr(0, 15), "first\r\nsecond\r\n");
    while (conn.responseTruncated)
        ASSERT_TRUE(awaitTextResponse(conn, block));
    EXPECT_EQ(block, "first\r\nsecond\r\nthird\r\n.\r\n");
}

// What has come of the rest stays, cut at its last whole line, when the
// peer goes.
TEST_F(Framing, TheRestLostEndsTheBlockAtItsLastWholeLine) {
    serve("first\r\n");
    std::string block;
    readTextResponse(conn, block, 1);
    ASSERT_TRUE(conn.responseTruncated);
    block.resize(block.size() - 3);
    serve("second\r\nhal");
    closeServer();
    EXPECT_TRUE(gatherTextResponse(conn, block));
    EXPECT_EQ(block, "first\r\nsecond\r\n.\r\n");
    EXPECT_EQ(conn.error, NetError::lost);
    EXPECT_FALSE(conn.responseTruncated);
}

// Nothing else could be read on the connection before the block's end.
TEST_F(Framing, TheRestGivenUpClosesTheConnection) {
    serve("first\r\nsecond\r\n");
    std::string block;
    readTextResponse(conn, block, 1);
    ASSERT_TRUE(conn.responseTruncated);
    abandonTextResponse(conn);
    EXPECT_EQ(conn.fd, -1);
    EXPECT_EQ(conn.error, NetError::cancelled);
    EXPECT_FALSE(conn.responseTruncated);
}

// With the whole reply queued, every receive takes a full buffer, so the
// portion that reaches the cap ends at the first multiple of receiveSize at
// or above it.
constexpr size_t capPortionEnd = (textBlockCap + receiveSize - 1) / receiveSize * receiveSize;

// Filler lines of exactly `bytes` bytes, CR LFs included.
std::string filler(size_t bytes) {
    std::string text;
    while (bytes > 0) {
        size_t len = std::min<size_t>(bytes, 100);
        if (bytes - len != 0 && bytes - len < 3) len = bytes - 3;
        text += std::string(len - 2, 'f') + "\r\n";
        bytes -= len;
    }
    return text;
}

struct CapCase {
    const char* name;
    size_t terminatorAt; // offset of the terminating line
    bool complete;       // must come whole in the first portion
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CapCase& c, std::ostream* os) {
    *os << c.name;
}

class CapPortion : public Framing, public ::testing::WithParamInterface<CapCase> {};

TEST_P(CapPortion, TerminatorNearTheCap) {
    const size_t at = GetParam().terminatorAt;
    const std::string text = filler(at);
    serve(text + ".\r\n" + "200 after\r\n");
    std::string block, line;
    readTextResponse(conn, block);
    if (GetParam().complete) {
        EXPECT_FALSE(conn.responseTruncated);
        EXPECT_EQ(block.size(), at + 3);
        EXPECT_EQ(block, text + ".\r\n");
    } else {
        std::string lines = joinLines(blockLines(block));
        int portions = 0;
        if (conn.responseTruncated) lines += joinLines(readWholeBlock(conn, portions));
        EXPECT_EQ(lines, text);
    }
    EXPECT_EQ(readStatusLine(conn, line), 200);
}

INSTANTIATE_TEST_SUITE_P(Framing, CapPortion,
                         ::testing::Values(CapCase{"JustPastTheCap", textBlockCap + 10, true},
                                           CapCase{"EndingTheCapPortion", capPortionEnd - 3, true},
                                           CapCase{"SplitAfterTheDot", capPortionEnd - 1, true},
                                           CapCase{"SplitAfterTheCr", capPortionEnd - 2, true},
                                           CapCase{"InTheNextPortion", capPortionEnd, false},
                                           CapCase{"AfterALineThatStraddles", capPortionEnd + 40,
                                                   false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A status line cut by the peer is no answer to judge: the error is
// recorded and returned, never a code (the connection was never open
// before an exchange here, so it is not opened again).
TEST_F(Framing, ClosedPeerInsideAStatusLineIsALostConnection) {
    serve("211 partial");
    closeServer();
    std::string line;
    EXPECT_EQ(readStatusLine(conn, line), 0);
    EXPECT_EQ(conn.error, NetError::lost);
    EXPECT_EQ(conn.errorText, "news server closed the connection\n");
}

TEST_F(Framing, ClosedPeerDuringABlockIsALostConnectionAndEndsTheBlock) {
    for (const char* sent : {"", "line\r\n", "line\r\n.\r"}) {
        SCOPED_TRACE(std::string("sent: ") + sent);
        TearDown();
        SetUp();
        serve(sent);
        closeServer();
        std::string block;
        readTextResponse(conn, block);
        EXPECT_EQ(conn.error, NetError::lost);
        EXPECT_FALSE(conn.responseTruncated) << "nothing more to read";
        EXPECT_EQ(block.substr(block.size() - 3), ".\r\n");
    }
}

TEST_F(Framing, SendToAClosedPeerIsALostConnection) {
    closeServer();
    EXPECT_FALSE(sendCommand(conn, "GROUP a\r\n"));
    EXPECT_EQ(conn.error, NetError::lost);
    EXPECT_EQ(conn.errorText, "Server closed the connection\n");
}

TEST_F(Framing, SendOfTheLargestCommand) {
    const std::string command(maxSend, 'c');
    std::string received;
    std::thread reader([&] {
        char buf[4096];
        while (received.size() < command.size()) {
            ssize_t n = recv(server, buf, sizeof buf, 0);
            if (n <= 0) break;
            received.append(buf, static_cast<size_t>(n));
        }
    });
    EXPECT_TRUE(sendCommand(conn, command));
    reader.join();
    EXPECT_EQ(received, command);
}

TEST_F(Framing, SendOfAnOversizedCommandIsRefusedWithThePanic) {
    const std::string command(maxSend + 1, 'c');
    EXPECT_FALSE(sendCommand(conn, command));
    EXPECT_EQ(conn.error, NetError::panic);
    EXPECT_EQ(conn.errorText, "panic: invalid send; length=8193\n");
}

struct NumberCase {
    const char* text;
    long value;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.text));
}

class LeadingNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(LeadingNumber, Parses) {
    EXPECT_EQ(leadingNumber(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Framing, LeadingNumber,
                         ::testing::Values(NumberCase{"211 3 1 3 g", 211}, NumberCase{"  42", 42},
                                           NumberCase{"\t7x", 7}, NumberCase{"-5", -5},
                                           NumberCase{"+5", 5}, NumberCase{"12abc", 12},
                                           NumberCase{"abc", 0}, NumberCase{"", 0},
                                           NumberCase{"- 5", 0}, NumberCase{"--5", 0},
                                           NumberCase{"\n5", 0}, NumberCase{"0007", 7}));

TEST(LeadingNumberBounds, HugeNumbersStayWithin32Bits) {
    for (const char* text : {"99999999999999999999", "4294967296", "2147483648",
                             "-99999999999999999999", "123456789012345678901234567890"}) {
        long v = leadingNumber(text);
        EXPECT_LE(v, 0x7fffffffL) << text;
        EXPECT_GE(v, -0x7fffffffL) << text;
    }
}

TEST(LeadingNumberBounds, LargestArticleNumber) {
    EXPECT_EQ(leadingNumber("2147483647"), 2147483647L);
    EXPECT_EQ(leadingNumber("2147483640 x"), 2147483640L);
}

} // namespace
