// A group that takes no posts is refused before the editor opens: the
// server is asked (LIST ACTIVE) for the groups a post, a follow-up or a
// superseding article goes to, and the user writes nothing in vain.
#include <gtest/gtest.h>

#include <ostream>

#include "e2e/compose_support.h"
#include "support/fake_nntp.h"

using e2e::FakeEditor;
using testsupport::FakeNntp;
using testsupport::InnServer;
using testsupport::Key;
using testsupport::kUnset;

namespace {

const std::string posted = "240 article posted\r\n";

testsupport::Terminal::Env env(const FakeEditor& editor, const e2e::TempDir& tmp) {
    return {{"VELKEDITOR", editor.command()},
            {"VELKUSER", "Me <me@velk.test>"},
            {"VELKDISTRIBUTION", "world"},
            {"VELKSIGNATURE", kUnset},
            {"TMPDIR", tmp.path()}};
}

// g.x with one article of the user's own, its Newsgroups and Followup-To
// as given.
void serveGroup(FakeNntp& server, const std::string& newsgroups,
                const std::string& followUpTo = "") {
    server.on({.prefix = "GROUP g.x", .reply = "211 1 1 1 g.x\r\n"});
    server.on({.prefix = "XHDR", .reply = FakeNntp::block("221 subjects", {"1 Mine"})});
    std::vector<std::string> lines = {"From: Me <me@velk.test>", "Newsgroups: " + newsgroups,
                                      "Subject: Mine", "Message-ID: <1@fake>"};
    if (!followUpTo.empty()) lines.push_back("Followup-To: " + followUpTo);
    lines.insert(lines.end(), {"", "My text"});
    server.on({.prefix = "ARTICLE", .reply = FakeNntp::block("220 1 <1@fake>", lines)});
    server.on({.prefix = "POST", .reply = "340 send article\r\n", .dataReply = posted});
}

std::vector<std::string> commandsOf(const FakeNntp& server, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : server.commands(0))
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

struct PostCase {
    const char* name;
    std::string listReply;
    // What velk says instead of opening the editor; empty: the post goes on.
    std::string refusal;
};

void PrintTo(const PostCase& c, std::ostream* os) {
    *os << c.name;
}

class GroupFlagsFake : public ::testing::TestWithParam<PostCase> {};

TEST_P(GroupFlagsFake, F6AsksForTheGroupBeforeTheSubject) {
    const PostCase& c = GetParam();
    FakeNntp server;
    serveGroup(server, "g.x");
    server.on({.prefix = "LIST ACTIVE", .reply = c.listReply});
    e2e::TempDir etc, tmp;
    etc.write("news.grp", "g.x\n");
    FakeEditor editor({"Body text\n"});
    e2e::Session s(etc, {server.address(), "-n"}, env(editor, tmp));
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.x", 1, 1))) << t.screen();
    s.press(Key::F6);
    if (!c.refusal.empty()) {
        ASSERT_TRUE(s.showText(c.refusal + "\nPress any key.")) << t.screen();
        EXPECT_EQ(t.screen().find("Enter subject"), std::string::npos) << t.screen();
        t.send(" ");
        ASSERT_TRUE(s.show(0, e2e::headersStatus("g.x", 1, 1))) << t.screen();
        EXPECT_FALSE(editor.ran()) << "the editor never opens for a refused group";
        EXPECT_TRUE(commandsOf(server, "POST").empty());
        EXPECT_TRUE(e2e::filesIn(tmp).empty()) << "no text file is left behind";
    } else {
        ASSERT_TRUE(s.showText("Enter subject      -->")) << t.screen();
        t.send("Goes on\r");
        ASSERT_TRUE(s.showText("Continue with POST (y/n) ?")) << t.screen();
        t.send("y");
        ASSERT_TRUE(s.showText("posted ok. Press a key.")) << t.screen();
        t.send(" ");
        EXPECT_EQ(server.articles(0).size(), 1u);
    }
    EXPECT_EQ(commandsOf(server, "LIST"), std::vector<std::string>{"LIST ACTIVE g.x"})
        << "one round trip";
    EXPECT_EQ(s.quit(), 0);
}

const PostCase postCases[] = {
    {"Open", FakeNntp::block("215 list", {"g.x 1 1 y"}), ""},
    // The moderator gets the article: the server's answer says so.
    {"Moderated", FakeNntp::block("215 list", {"g.x 1 1 m"}), ""},
    {"Closed", FakeNntp::block("215 list", {"g.x 1 1 n"}),
     "Posting to g.x is not allowed: the news server takes no posts to it."},
    {"NoLocalPosts", FakeNntp::block("215 list", {"g.x 1 1 x"}),
     "Posting to g.x is not allowed: the news server takes no posts to it."},
    // Another group's line is no answer for this one.
    {"Unknown", FakeNntp::block("215 list", {"g.xy 1 1 y"}),
     "The news server does not carry g.x: nothing can be posted there."},
    {"Error", "403 archive offline\r\n",
     "The news server cannot say whether g.x takes posts:\n403 archive offline"},
    // A server from before LIST ACTIVE: the post goes as it always went.
    {"NotUnderstood", "500 what?\r\n", ""},
    {"SyntaxError", "501 syntax error\r\n", ""},
};

INSTANTIATE_TEST_SUITE_P(Replies, GroupFlagsFake, ::testing::ValuesIn(postCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The groups asked for are those the follow-up goes to: Followup-To's.
TEST(GroupFlagsFollowUp, AClosedFollowUpGroupIsRefusedBeforeTheQuoteQuestion) {
    FakeNntp server;
    serveGroup(server, "g.x,g.y", "g.y,g.ro");
    server.on({.prefix = "LIST ACTIVE",
               .reply = FakeNntp::block("215 list", {"g.y 5 1 y", "g.ro 9 1 n"})});
    e2e::TempDir etc, tmp;
    etc.write("news.grp", "g.x\n");
    FakeEditor editor({"Answer\n"});
    e2e::Session s(etc, {server.address(), "-n"}, env(editor, tmp));
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.x", 1, 1))) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("My text")) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Posting to g.ro is not allowed: the news server takes no posts to "
                           "it.\nPress any key."))
        << t.screen();
    EXPECT_EQ(t.screen().find("Would you like to load"), std::string::npos) << t.screen();
    t.send(" ");
    ASSERT_TRUE(s.showText("My text")) << "the article again: " << t.screen();
    EXPECT_FALSE(editor.ran());
    EXPECT_EQ(commandsOf(server, "LIST"), std::vector<std::string>{"LIST ACTIVE g.y,g.ro"});
    EXPECT_TRUE(commandsOf(server, "POST").empty());
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

TEST(GroupFlagsSupersede, TheOwnArticleInAClosedGroupIsRefusedBeforeTheEditor) {
    FakeNntp server;
    serveGroup(server, "g.x");
    server.on({.prefix = "LIST ACTIVE", .reply = FakeNntp::block("215 list", {"g.x 1 1 n"})});
    e2e::TempDir etc, tmp;
    etc.write("news.grp", "g.x\n");
    FakeEditor editor({"Corrected\n"});
    e2e::Session s(etc, {server.address(), "-n"}, env(editor, tmp));
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus("g.x", 1, 1))) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("My text")) << t.screen();
    t.send("s");
    ASSERT_TRUE(s.showText("Posting to g.x is not allowed")) << t.screen();
    t.send(" ");
    ASSERT_TRUE(s.showText("My text")) << t.screen();
    EXPECT_FALSE(editor.ran());
    EXPECT_TRUE(commandsOf(server, "POST").empty());
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

// INN itself: a group made with the flag n.
TEST(GroupFlagsInn, F6ToAReadOnlyGroupNeverStartsTheEditor) {
    InnServer& inn = InnServer::shared();
    std::string group = testsupport::uniqueGroupName("readonly");
    inn.createGroup(group, "n");
    inn.post(group, {{{"Subject", "Announcement"}}, "Read only\n"});
    e2e::TempDir etc, tmp;
    etc.write("news.grp", group + "\n");
    FakeEditor editor({"Never written\n"});
    e2e::Session s(etc, {inn.address(), "-n"}, env(editor, tmp));
    auto& t = s.term();
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 1, 1))) << t.screen();
    s.press(Key::F6);
    ASSERT_TRUE(s.showText("Posting to " + group + " is not allowed: the news server"))
        << t.screen();
    EXPECT_EQ(t.screen().find("Enter subject"), std::string::npos) << t.screen();
    t.send(" ");
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 1, 1))) << t.screen();
    EXPECT_FALSE(editor.ran());
    EXPECT_EQ(e2e::highWater(inn, group), 1);
    EXPECT_EQ(s.quit(), 0);
}

} // namespace
