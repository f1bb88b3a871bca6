// F6 on the group marking list and on the subscriptions screen posts to the
// group under the cursor, by its name alone.
#include <gtest/gtest.h>

#include "e2e/compose_support.h"
#include "support/fake_nntp.h"

using e2e::FakeEditor;
using testsupport::FakeNntp;
using testsupport::Key;
using testsupport::kUnset;

namespace {

void postFromHere(e2e::Session& s, const std::string& subject) {
    auto& t = s.term();
    s.press(Key::F6);
    ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
    t.send(subject + "\r");
    ASSERT_TRUE(s.showText("Continue with POST (y/n) ?")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("posted ok. Press a key.")) << t.screen();
    t.send(" ");
}

TEST(GroupScreensPost, F6PostsToTheCursorGroupOnBothLists) {
    FakeNntp server;
    server.on({.prefix = "LIST",
               .reply = FakeNntp::block("215 list", {"m.first 2 1 y", "m.second 2 1 y"})});
    server.on({.prefix = "GROUP", .dynamic = [](const std::string& command) {
                   return "211 1 1 1 " + command.substr(6) + "\r\n";
               }});
    server.on({.prefix = "XHDR", .reply = FakeNntp::block("221 subjects", {"1 Only"})});
    server.on(
        {.prefix = "POST", .reply = "340 send article\r\n", .dataReply = "240 article posted\r\n"});
    e2e::TempDir tmp;
    FakeEditor editor({"Body text\n"});
    e2e::Session s({server.address()}, {{"VELKEDITOR", editor.command()},
                                        {"VELKUSER", "me@velk.test"},
                                        {"VELKDISTRIBUTION", "world"},
                                        {"VELKSIGNATURE", kUnset},
                                        {"TMPDIR", tmp.path()}});
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, " These are all known groups.")) << t.screen();
    s.press(Key::Down);
    s.press(Key::Space);
    postFromHere(s, "From the marking list");
    ASSERT_TRUE(s.show(2, ">m.second")) << t.screen();
    ASSERT_EQ(server.articles(0).size(), 1u);
    EXPECT_NE(server.articles(0)[0].find("Newsgroups: m.second\r\n"), std::string::npos)
        << server.articles(0)[0];

    s.press(Key::F3);
    ASSERT_TRUE(s.show(0, e2e::headersStatus("m.second", 1, 1))) << t.screen();
    s.press(Key::F3);
    ASSERT_TRUE(s.show(0, " These are your subscriptions:")) << t.screen();
    postFromHere(s, "From the subscriptions");
    ASSERT_TRUE(s.show(0, " These are your subscriptions:")) << t.screen();
    ASSERT_EQ(server.articles(0).size(), 2u);
    EXPECT_NE(server.articles(0)[1].find("Newsgroups: m.second\r\n"), std::string::npos);
    EXPECT_EQ(s.quit(), 0);
}

} // namespace
