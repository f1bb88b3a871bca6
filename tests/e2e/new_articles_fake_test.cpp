// A group with no articles at all at start is entered by F8, Tab and Space
// once the server has some, and only what lies past the list is asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "e2e/session.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;
using testsupport::Key;

namespace {

struct EntryCase {
    const char* name;
    std::vector<Key> keys;    // pressed once the article has arrived
    const char* tabs;         // then typed
    const char* expectedText; // somewhere on the screen
    bool inViewer;
};

// Tab and Space read the first group's article on the way.
const EntryCase entryCases[] = {
    {"F8", {Key::F8}, "", "1 Arrived later", false},
    {"Tab", {}, "\t\t", "body of the later one", true},
    {"Space", {Key::F2, Key::Space}, "", "body of the later one", true},
};

class EmptyAtStart : public ::testing::TestWithParam<EntryCase> {
  protected:
    void SetUp() override {
        server.on({.prefix = "GROUP g.first", .reply = "211 1 1 1 g.first\r\n"});
        server.on({.prefix = "GROUP g.later", .dynamic = [this](const std::string&) {
                       return std::string(arrived ? "211 1 1 1 g.later\r\n"
                                                  : "211 0 1 0 g.later\r\n");
                   }});
        server.on({.prefix = "XHDR", .inGroup = [this](const std::string&, const std::string& g) {
                       if (g == "g.first") return FakeNntp::block("221 s", {"1 Read already"});
                       return FakeNntp::block("221 s",
                                              arrived ? std::vector<std::string>{"1 Arrived later"}
                                                      : std::vector<std::string>{});
                   }});
        server.on({.prefix = "ARTICLE",
                   .reply = FakeNntp::block(
                       "220 1 <1@fake>", {"Subject: Arrived later", "", "body of the later one"}),
                   .group = "g.later"});
        server.on({.prefix = "ARTICLE",
                   .reply = FakeNntp::block("220 1 <0@fake>", {"Subject: Read", "", "first"}),
                   .group = "g.first"});
        etc.write("news.grp", "g.first\ng.later\n");
    }
    FakeNntp server;
    std::atomic<bool> arrived{false};
    e2e::TempDir etc;
};

TEST_P(EmptyAtStart, IsEnteredOnceItHasArticles) {
    const EntryCase& c = GetParam();
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 Read already")) << t.screen();
    s.press(Key::F8);
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.first", 1, 1)))
        << "nothing there yet: " << t.screen();
    arrived = true;
    for (Key k : c.keys)
        s.press(k);
    t.send(c.tabs);
    ASSERT_TRUE(s.showText(c.expectedText)) << t.screen();
    EXPECT_EQ(t.row(0).substr(0, 15), " Group g.later ") << t.screen();
    if (c.inViewer) s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, EmptyAtStart, ::testing::ValuesIn(entryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 5 is read already (a crosspost read in another group): it stays out of
// the list, as at start; 4 and 6, missing, are not taken as read.
TEST(NewArticlesFake, OnlyWhatLiesPastTheListIsAskedForAndOnlyUnreadIsListed) {
    FakeNntp server;
    std::atomic<bool> grown{false};
    server.on({.prefix = "GROUP g.one", .reply = "211 1 1 1 g.one\r\n"});
    server.on({.prefix = "GROUP g.grows", .dynamic = [&](const std::string&) {
                   return std::string(grown ? "211 5 1 7 g.grows\r\n" : "211 3 1 3 g.grows\r\n");
               }});
    server.on({.prefix = "XHDR", .reply = FakeNntp::block("221 s", {"1 one"}), .group = "g.one"});
    server.on({.prefix = "XHDR",
               .reply = FakeNntp::block("221 s", {"1 a", "2 b", "3 c"}),
               .group = "g.grows"});
    server.on({.prefix = "XHDR subject 4-7",
               .reply = FakeNntp::block("221 s", {"5 e", "7 g"}),
               .group = "g.grows"});
    e2e::TempDir etc;
    etc.write("news.grp", "g.one\ng.grows 5 5\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 one")) << t.screen();
    grown = true;
    s.press(Key::F8);
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.grows", 4, 1))) << t.screen();
    EXPECT_EQ(t.row(4), "7 g");
    EXPECT_EQ(t.row(5), "");
    std::vector<std::string> sent = server.commands(0);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "xhdr subject 4-7"), sent.end())
        << "the user's connection asks past the list's last number";
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), "g.one\ng.grows 5 5\n")
        << "nothing is read that was not: the numbers missing between new articles included";
}

} // namespace
