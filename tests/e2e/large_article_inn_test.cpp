// A 300 KB article from a real server: it opens, pages to its end, is read
// once shown, and F5 to a mailbox twice gives two whole messages that mail
// tools read back.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e/session.h"
#include "support/inn_server.h"

using testsupport::Article;
using testsupport::InnServer;
using testsupport::Key;

namespace {

constexpr int bodyLines = 7000;

std::string numbered(int n) {
    char line[80];
    std::snprintf(line, sizeof line, "Line %05d of the large article, with some words after it", n);
    return line;
}

std::string largeBody() {
    std::string body;
    for (int n = 1; n <= bodyLines; ++n)
        body += numbered(n) + "\n";
    return body;
}

// Each message of the mailbox as Python's mailbox module reads it: its
// subject, then its body, then a line of its own.
std::string mailboxMessages(const std::string& path) {
    std::string command = "python3 -c 'import mailbox, sys\n"
                          "for m in mailbox.mbox(sys.argv[1]):\n"
                          "    print(m[\"Subject\"])\n"
                          "    print(m.get_payload(decode=True).decode(\"utf-8\"), end=\"\")\n"
                          "    print(\"-- end of message --\")' " +
                          path;
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    if (p) pclose(p);
    return out;
}

TEST(LargeArticleInn, OpensPagesToItsEndAndGoesToAMailboxWhole) {
    std::string group = testsupport::uniqueGroupName("large");
    InnServer& inn = InnServer::shared();
    inn.createGroup(group);
    std::string body = largeBody();
    ASSERT_GT(body.size(), 300u * 1024);
    inn.post(group, {{{"Subject", "The large one"}}, body});
    e2e::TempDir etc;
    etc.write("news.grp", group + "\n");
    e2e::Session s(etc, {inn.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 The large one")) << t.screen();

    s.press(Key::Enter);
    ASSERT_TRUE(s.showText(numbered(1))) << "the first page: " << t.screen();
    EXPECT_EQ(t.screen().find(numbered(30)), std::string::npos);
    s.press(Key::End);
    ASSERT_TRUE(s.showText(numbered(bodyLines))) << "the last page: " << t.screen();
    EXPECT_TRUE(s.showText("Bottom of News")) << t.screen();

    std::string mailbox = etc.file("x.mbox");
    for (int copy = 1; copy <= 2; ++copy) {
        s.press(Key::F5);
        s.answer("Enter file name to append to --->", mailbox + "\r");
        ASSERT_TRUE(s.showText("News added to file " + mailbox)) << t.screen();
    }
    s.press(Key::Esc);
    ASSERT_TRUE(s.show(1, "1■The large one")) << "read once shown: " << t.screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), group + " 1 1\n");

    std::string message = "The large one\n" + body + "-- end of message --\n";
    std::string read = mailboxMessages(mailbox);
    EXPECT_EQ(read.size(), 2 * message.size());
    EXPECT_TRUE(read == message + message) << "the messages as read back begin:\n"
                                           << read.substr(0, 400);
}

} // namespace
