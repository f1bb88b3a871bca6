// The user's connection: the group it has selected is not selected again,
// and an article asked for ahead serves the ARTICLE that wants it, and only
// that one. The server's end of a socket pair is written by the test.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "nntp/nntp.h"

namespace {

std::string article(ArticleNumber n, const std::string& body) {
    std::string id = "<" + std::to_string(n) + "@test>";
    return "220 " + std::to_string(n) + " " + id + "\r\nMessage-ID: " + id + "\r\n\r\n" + body +
           "\r\n.\r\n";
}

int failures = 0;

class ArticleAheadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
        conn.fd = sv[0];
        server = sv[1];
        int size = 4 << 20;
        setsockopt(server, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        setsockopt(conn.fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        failures = 0;
        setFailureHandler([](Connection&) { ++failures; });
    }
    void TearDown() override {
        setFailureHandler(nullptr);
        if (writer.joinable()) writer.join();
        if (server >= 0) close(server);
        if (conn.fd >= 0) close(conn.fd);
    }
    void serve(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = send(server, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EAGAIN) {
                pollfd p{server, POLLOUT, 0};
                poll(&p, 1, 1000);
                continue;
            }
            ASSERT_GT(n, 0);
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }
    // Everything the client has sent so far.
    std::string received() {
        std::string all;
        char buf[4096];
        ssize_t n;
        while ((n = recv(server, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            all.append(buf, static_cast<size_t>(n));
        return all;
    }
    // Takes in what has come until the reply is whole or the connection went.
    void gatherAll() {
        while (gatherArticleAhead(conn)) {
            pollfd p{conn.fd, POLLIN, 0};
            ASSERT_GT(poll(&p, 1, 5000), 0) << "the reply never completed";
        }
    }
    // The article's status line and its block, read as the viewer does.
    std::string open(ArticleNumber n, int& code) {
        std::string line, block;
        code = requestArticle(conn, n, line);
        if (code / 100 == 2) readTextResponse(conn, block);
        return line + "\r\n" + block;
    }
    Connection conn{false};
    int server = -1;
    std::thread writer;
};

TEST_F(ArticleAheadTest, TheGroupSelectedIsNotSelectedAgainUntilARefusalLeavesItUnknown) {
    std::string line;
    serve("211 2 1 2 g.one\r\n");
    EXPECT_EQ(useGroup(conn, "g.one", line), 211);
    EXPECT_EQ(received(), "GROUP g.one\r\n");
    EXPECT_EQ(useGroup(conn, "g.one", line), 211);
    EXPECT_EQ(received(), "") << "the group is selected already";
    serve("411 no such group\r\n");
    EXPECT_EQ(useGroup(conn, "g.gone", line), 411);
    EXPECT_EQ(received(), "GROUP g.gone\r\n");
    serve("211 2 1 2 g.one\r\n");
    EXPECT_EQ(useGroup(conn, "g.one", line), 211);
    EXPECT_EQ(received(), "GROUP g.one\r\n") << "after a refusal the selection is not known";
}

TEST_F(ArticleAheadTest, AServerThatForgotTheGroupGetsItAgainAndTheArticleIsAskedOnceMore) {
    conn.selectedGroup = "g.one";
    serve("412 no newsgroup selected\r\n211 2 1 2 g.one\r\n" + article(2, "two"));
    int code;
    std::string shown = open(2, code);
    EXPECT_EQ(code, 220);
    EXPECT_NE(shown.find("two\r\n"), std::string::npos) << shown;
    EXPECT_EQ(received(), "ARTICLE 2\r\nGROUP g.one\r\nARTICLE 2\r\n");
}

struct AheadCase {
    const char* name;
    ArticleNumber ahead, wanted;
    std::string replies;  // what the server answers, in order
    std::string commands; // what it is asked after the ARTICLE sent ahead
    int code;
    std::string shows; // in the reply the user gets
};

class AheadServes : public ArticleAheadTest, public ::testing::WithParamInterface<AheadCase> {};

TEST_P(AheadServes, OnlyTheArticleItWasAskedFor) {
    const AheadCase& c = GetParam();
    conn.selectedGroup = "g.one";
    ASSERT_TRUE(sendArticleAhead(conn, c.ahead));
    EXPECT_EQ(received(), "ARTICLE " + std::to_string(c.ahead) + "\r\n");
    serve(c.replies);
    int code;
    std::string shown = open(c.wanted, code);
    EXPECT_EQ(code, c.code) << shown;
    EXPECT_NE(shown.find(c.shows), std::string::npos) << shown;
    EXPECT_EQ(received(), c.commands);
    EXPECT_EQ(conn.error, NetError::none);
    EXPECT_EQ(articleAheadDescriptor(conn), -1);
    // Nothing of the reply ahead is left to be read as the next one's.
    serve("211 9 1 9 g.two\r\n");
    std::string line;
    EXPECT_EQ(useGroup(conn, "g.two", line), 211);
    EXPECT_EQ(line, "211 9 1 9 g.two");
}

const AheadCase aheadCases[] = {
    {"SameArticle", 2, 2, article(2, "two"), "", 220, "two\r\n"},
    {"RefusedArticle", 2, 2, "423 no such article\r\n", "", 423, "423 no such article"},
    {"AnotherArticle", 2, 3, article(2, "two") + article(3, "three"), "ARTICLE 3\r\n", 220,
     "three\r\n"},
    {"ReplyForAnotherNumber", 2, 2, article(7, "seven") + article(2, "two"), "ARTICLE 2\r\n", 220,
     "two\r\n"},
    {"EmptyBlockThenAnother", 2, 3, "220 2 <2@test>\r\n.\r\n" + article(3, "three"),
     "ARTICLE 3\r\n", 220, "three\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, AheadServes, ::testing::ValuesIn(aheadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArticleAheadTest, TheReplyIsTakenInPieceByPieceWithoutWaiting) {
    conn.selectedGroup = "g.one";
    ASSERT_TRUE(sendArticleAhead(conn, 4));
    std::string reply = article(4, "four\r\n.. a dot-stuffed line\r\n..");
    EXPECT_TRUE(gatherArticleAhead(conn)) << "nothing has come yet";
    EXPECT_EQ(articleAheadDescriptor(conn), conn.fd.load());
    // Cut inside the status line, then right before the terminating line.
    size_t cuts[] = {5, reply.size() - 3, reply.size()};
    size_t from = 0;
    for (size_t cut : cuts) {
        serve(reply.substr(from, cut - from));
        from = cut;
        bool more = gatherArticleAhead(conn);
        EXPECT_EQ(more, cut < reply.size()) << "cut at " << cut;
    }
    EXPECT_EQ(articleAheadDescriptor(conn), -1) << "the whole reply is in";
    int code;
    std::string shown = open(4, code);
    EXPECT_EQ(code, 220);
    EXPECT_NE(shown.find("\r\n.. a dot-stuffed line\r\n..\r\n.\r\n"), std::string::npos) << shown;
    EXPECT_EQ(received(), "ARTICLE 4\r\n");
}

TEST_F(ArticleAheadTest, ADroppedReplyIsReadToItsEndAndThrownAway) {
    conn.selectedGroup = "g.one";
    ASSERT_TRUE(sendArticleAhead(conn, 2));
    EXPECT_EQ(received(), "ARTICLE 2\r\n");
    std::string reply = article(2, std::string(100000, 'x'));
    serve(reply.substr(0, 50000));
    EXPECT_TRUE(gatherArticleAhead(conn));
    dropArticleAhead(conn);
    EXPECT_LT(conn.ahead.reply.size(), 16u) << "what came is not kept";
    serve(reply.substr(50000));
    gatherAll();
    EXPECT_EQ(articleAheadDescriptor(conn), -1);
    EXPECT_TRUE(conn.ahead.command.empty());
    serve(article(2, "two again"));
    int code;
    std::string shown = open(2, code);
    EXPECT_NE(shown.find("two again"), std::string::npos) << "asked again: " << shown;
    EXPECT_EQ(received(), "ARTICLE 2\r\n");
}

TEST_F(ArticleAheadTest, AReplyTooLongToKeepClosesTheConnectionQuietly) {
    conn.selectedGroup = "g.one";
    ASSERT_TRUE(sendArticleAhead(conn, 2));
    std::string big = "220 2 <2@test>\r\n" + std::string(aheadCap + 100000, 'x') + "\r\n.\r\n";
    writer = std::thread([this, big] {
        for (size_t at = 0; at < big.size();) {
            ssize_t n = send(server, big.data() + at, big.size() - at, MSG_NOSIGNAL);
            pollfd p{server, POLLOUT, 0};
            if (n < 0 && errno == EAGAIN && poll(&p, 1, 5000) > 0) continue;
            if (n <= 0) return;
            at += static_cast<size_t>(n);
        }
    });
    gatherAll();
    EXPECT_EQ(conn.fd, -1) << "the rest of the reply cannot be skipped but by closing";
    EXPECT_TRUE(conn.ahead.reply.empty());
    EXPECT_EQ(articleAheadDescriptor(conn), -1);
    EXPECT_EQ(conn.error, NetError::none) << "the user asked for nothing yet";
    EXPECT_EQ(failures, 0);
}

TEST_F(ArticleAheadTest, AConnectionLostWhileTheReplyComesIsClosedWithoutAnError) {
    conn.selectedGroup = "g.one";
    ASSERT_TRUE(sendArticleAhead(conn, 2));
    serve(article(2, "two").substr(0, 20));
    close(server);
    server = -1;
    gatherAll();
    EXPECT_EQ(conn.fd, -1);
    EXPECT_EQ(conn.error, NetError::none);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(articleAheadDescriptor(conn), -1);
}

TEST_F(ArticleAheadTest, NothingIsAskedAheadWithoutAGroupOrWhileAReplyIsDue) {
    EXPECT_FALSE(sendArticleAhead(conn, 2)) << "ARTICLE by number needs a group";
    conn.selectedGroup = "g.one";
    EXPECT_TRUE(sendArticleAhead(conn, 2));
    EXPECT_FALSE(sendArticleAhead(conn, 3)) << "one at a time";
    EXPECT_EQ(received(), "ARTICLE 2\r\n");
}

// The keep-alive of an idle connection: something goes to the server, but
// neither the group selected nor an article fetched ahead is lost.
enum class Ahead { none, whole, arriving };

struct KeepAwakeCase {
    const char* name;
    const char* selected;
    const char* fallback;
    Ahead ahead;
    std::string replies;  // to the keep-alive
    std::string commands; // it sends
    // Then ARTICLE 5: what it sends and what the user gets.
    std::string thenCommands;
    int thenCode;
};

void PrintTo(const KeepAwakeCase& c, std::ostream* os) {
    *os << c.name;
}

class KeepAwake : public ArticleAheadTest, public ::testing::WithParamInterface<KeepAwakeCase> {
  protected:
    // A command the server is not scripted to answer fails the test
    // instead of waiting for good.
    void SetUp() override {
        ArticleAheadTest::SetUp();
        setReceiveWait([](int fd) {
            pollfd p{fd, POLLIN, 0};
            return poll(&p, 1, 2000) > 0 ? 1 : 0;
        });
    }
    void TearDown() override {
        setReceiveWait(nullptr);
        ArticleAheadTest::TearDown();
    }
};

TEST_P(KeepAwake, KeepsTheGroupAndTheArticleFetchedAhead) {
    const KeepAwakeCase& c = GetParam();
    conn.selectedGroup = c.selected;
    std::string five = article(5, "five");
    if (c.ahead != Ahead::none) {
        ASSERT_TRUE(sendArticleAhead(conn, 5));
        received();
        serve(c.ahead == Ahead::whole ? five : five.substr(0, 12));
        gatherArticleAhead(conn);
    }
    serve(c.replies);
    keepAwake(conn, c.fallback);
    EXPECT_EQ(received(), c.commands);
    EXPECT_EQ(conn.error, NetError::none);
    if (c.ahead == Ahead::arriving) serve(five.substr(12));
    if (c.ahead == Ahead::none) serve(five);
    if (c.thenCode == 412) serve("412 no newsgroup selected\r\n");
    int code;
    std::string shown = open(5, code);
    EXPECT_EQ(code, c.thenCode) << shown;
    if (code == 220) {
        EXPECT_NE(shown.find("five\r\n"), std::string::npos) << shown;
    }
    EXPECT_EQ(received(), c.thenCommands);
}

const KeepAwakeCase keepAwakeCases[] = {
    {"SelectsTheGroupSelectedAgain", "g.two", "g.one", Ahead::none, "211 9 1 9 g.two\r\n",
     "GROUP g.two\r\n", "ARTICLE 5\r\n", 220},
    {"SelectsTheFallbackWithoutAGroup", "", "g.one", Ahead::none, "211 2 1 2 g.one\r\n",
     "GROUP g.one\r\n", "ARTICLE 5\r\n", 220},
    {"SendsNothingWithoutAnyGroup", "", "", Ahead::none, "", "", "ARTICLE 5\r\n", 220},
    {"KeepsAWholeArticleAhead", "g.two", "g.one", Ahead::whole, "211 9 1 9 g.two\r\n",
     "GROUP g.two\r\n", "", 220},
    {"WaitsForAnArticleStillComing", "g.two", "g.one", Ahead::arriving, "", "", "", 220},
    {"DropsTheArticleOfAGroupGone", "g.two", "g.one", Ahead::whole, "411 no such group\r\n",
     "GROUP g.two\r\n", "ARTICLE 5\r\n", 412},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeepAwake, ::testing::ValuesIn(keepAwakeCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
