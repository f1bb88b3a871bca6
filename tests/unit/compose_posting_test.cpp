// The article as it goes to the server, and the POST exchange of -p against
// a scripted server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "compose/compose.h"
#include "compose/private.h"
#include "nntp/nntp.h"
#include "support/fake_nntp.h"
#include "support/scratch_dir.h"

using namespace std::string_literals;
using testsupport::FakeNntp;

namespace {

struct EncodeCase {
    const char* name;
    std::string text;
    std::string sent;
};

TEST(WithHeader, AddsTheLineAtTheEndOfTheHeadersUnlessThereIsOne) {
    const std::string id = "<rec@x>";
    const std::pair<std::string, std::string> cases[] = {
        {"Subject: s\n\nbody\n", "Subject: s\nMessage-ID: <rec@x>\n\nbody\n"},
        {"Subject: s\r\nX: y\r\n\r\nbody\r\n",
         "Subject: s\r\nX: y\r\nMessage-ID: <rec@x>\n\r\nbody\r\n"},
        {"Subject: headers only", "Subject: headers only\nMessage-ID: <rec@x>\n"},
        {"\nbody\n", "Message-ID: <rec@x>\n\nbody\n"},
        {"Subject: s\nmessage-id: <own@x>\n\nb\n", "Subject: s\nmessage-id: <own@x>\n\nb\n"},
        {"Subject: s\n\nMessage-ID: in the body\n",
         "Subject: s\nMessage-ID: <rec@x>\n\nMessage-ID: in the body\n"},
    };
    for (const auto& [text, sent] : cases)
        EXPECT_EQ(withHeader(text, "Message-ID", id), sent) << text;
    EXPECT_EQ(withHeader("Subject: s\n\nb\n", "Message-ID", ""), "Subject: s\n\nb\n");
}

TEST(EncodeArticle, EndsEveryLineWithCrLfAndDotStuffs) {
    const EncodeCase cases[] = {
        {"lone LF", "a\nb\n", "a\r\nb\r\n.\r\n"},
        {"CR LF kept", "a\r\nb\r\n", "a\r\nb\r\n.\r\n"},
        {"mixed", "a\r\nb\nc\r\n", "a\r\nb\r\nc\r\n.\r\n"},
        {"no final line end", "a\nlast", "a\r\nlast\r\n.\r\n"},
        {"lone dot", "a\n.\nb\n", "a\r\n..\r\nb\r\n.\r\n"},
        {"leading dots", ".x\n..y\n", "..x\r\n...y\r\n.\r\n"},
        {"end-of-file mark dropped", "a\n\x1A", "a\r\n.\r\n"},
        {"mark inside kept", "a\x1A\nb\n", "a\x1A\r\nb\r\n.\r\n"},
        {"empty", "", ".\r\n"},
        {"empty lines kept", "\n\n", "\r\n\r\n.\r\n"},
        {"lone CR inside a line kept", "a\rb\n", "a\rb\r\n.\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeArticle(c.text), c.sent) << c.name;
}

// Connects the foreground connection to a scripted server.
class PreparedFile : public ::testing::Test {
  protected:
    void SetUp() override {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(server.port()));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        foregroundConnection.fd = fd;
        std::string greeting;
        readStatusLine(foregroundConnection, greeting);
    }
    void TearDown() override { closeConnection(foregroundConnection); }

    // Posts the file; the exit status and what was printed.
    int post(const std::string& path, std::string& printed) {
        testing::internal::CaptureStdout();
        int status = postPreparedFile(path);
        printed = testing::internal::GetCapturedStdout();
        return status;
    }

    FakeNntp server;
    testsupport::ScratchDir dir;
    std::string path = dir.write("article", "Newsgroups: g\nSubject: s\n\n.\nbody\n");
};

TEST_F(PreparedFile, IsPostedDotStuffedWithStatusZero) {
    server.on({.prefix = "POST", .reply = "340 send it\r\n", .dataReply = "240 ok\r\n"});
    std::string printed;
    EXPECT_EQ(post(path, printed), 0);
    EXPECT_EQ(printed, "Posting...Please be patient\n240 ok\nposted ok.\n");
    ASSERT_EQ(server.articles(0).size(), 1u);
    EXPECT_EQ(server.articles(0)[0], "Newsgroups: g\r\nSubject: s\r\n\r\n..\r\nbody\r\n");
}

TEST_F(PreparedFile, LongerThanOneSendGoesWhole) {
    std::string body;
    for (int i = 0; i < 3000; ++i)
        body += "line " + std::to_string(i) + "\n";
    std::string big = dir.write("big", "Newsgroups: g\n\n" + body);
    server.on({.prefix = "POST", .reply = "340 send it\r\n", .dataReply = "240 ok\r\n"});
    std::string printed;
    EXPECT_EQ(post(big, printed), 0);
    ASSERT_EQ(server.articles(0).size(), 1u);
    EXPECT_GT(server.articles(0)[0].size(), maxSend);
    std::string sent = encodeArticle("Newsgroups: g\n\n" + body);
    EXPECT_EQ(server.articles(0)[0], sent.substr(0, sent.size() - 3)) << "all but the end line";
}

TEST_F(PreparedFile, ThatTheServerRejectsEndsWithStatusOneAndItsReason) {
    server.on(
        {.prefix = "POST", .reply = "340 send it\r\n", .dataReply = "441 No valid groups\r\n"});
    std::string printed;
    EXPECT_EQ(post(path, printed), 1);
    EXPECT_EQ(printed, "Posting...Please be patient\n441 No valid groups\nposting failed.\n");
}

TEST_F(PreparedFile, IsNotSentWhenPostingIsRefused) {
    for (std::string refusal : {"440 posting not permitted", "400 going away"}) {
        server.on({.prefix = "POST", .reply = refusal + "\r\n"});
        std::string printed;
        EXPECT_EQ(post(path, printed), 1) << refusal;
        EXPECT_EQ(printed, refusal + "\nposting not allowed for this group.  Press any key.\n");
    }
    // A reply to a later command shows that no line of the text reached the
    // server as a command.
    server.on({.prefix = "DATE", .reply = "111 20240101000000\r\n"});
    sendCommand(foregroundConnection, "DATE\r\n");
    std::string line;
    EXPECT_EQ(readStatusLine(foregroundConnection, line), 111);
    EXPECT_EQ(server.commands(0), (std::vector<std::string>{"POST", "POST", "DATE"}));
}

TEST_F(PreparedFile, ThatCannotBeOpenedIsNeitherPostedNorSuccessful) {
    std::string printed;
    EXPECT_EQ(post(path + ".missing", printed), 1);
    EXPECT_EQ(printed, "Could not open file " + path + ".missing\n");
    EXPECT_TRUE(server.commands(0).empty());
}

} // namespace
