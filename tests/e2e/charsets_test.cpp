// Today's articles: encoded words, charsets and transfer encodings show as
// text, and every cut counts display columns.
#include <gtest/gtest.h>

#include "e2e/compose_support.h"
#include "e2e/session.h"
#include "support/fake_nntp.h"
#include "support/inn_server.h"

using testsupport::Article;
using testsupport::FakeNntp;
using testsupport::InnServer;
using testsupport::Key;

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Columns of a row's text: every character here is one column wide except
// the CJK ones, which are two.
int columnOf(const std::string& row, const std::string& what) {
    size_t at = row.find(what);
    int columns = 0;
    for (size_t i = 0; i < at;) {
        unsigned char c = static_cast<unsigned char>(row[i]);
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        columns += len == 3 && c >= 0xE3 ? 2 : 1;
        i += len;
    }
    return at == std::string::npos ? -1 : columns;
}

class Charsets : public ::testing::Test {
  protected:
    void SetUp() override {
        group = testsupport::uniqueGroupName("charsets");
        InnServer::shared().createGroup(group);
        InnServer::shared().postMany(
            group,
            {{{{"Subject", "=?UTF-8?Q?=C3=87a_marche?="},
               {"From", "=?ISO-8859-1?Q?J=F6rg?= <joerg@example.com>"}},
              "plain\n"},
             {{{"Subject", "=?KOI8-R?B?8NLJ18XU?="}}, "koi\n"},
             {{{"Subject", "Gr\xC3\xBC\xC3\x9F"
                           "e aus K\xC3\xB6ln"}},
              "raw\n"},
             {{{"Subject", "Latin body"}, {"Content-Type", "text/plain; charset=ISO-8859-1"}},
              "Caf\xE9 cr\xE8me\n"},
             {{{"Subject", "QP body"},
               {"Content-Type", "text/plain; charset=utf-8"},
               {"Content-Transfer-Encoding", "quoted-printable"}},
              "Sch=C3=B6ne Gr=C3=BC=C3=9Fe\n"},
             {{{"Subject", repeat("\xE6\xBC\xA2", 50)}}, "wide\n"}});
        etc.write("news.grp", group + "\n");
    }
    std::string group;
    e2e::TempDir etc;
};

TEST_F(Charsets, SubjectsAndBodiesShowDecoded) {
    e2e::Session s(etc, {InnServer::shared().address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 Ça marche")) << t.screen();
    EXPECT_EQ(t.row(2), "2 Привет");
    EXPECT_EQ(t.row(3), "3 Grüße aus Köln");
    EXPECT_EQ(t.row(6), "6 " + repeat("漢", 38)) << "cut at 79 columns, never inside a character";

    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Subject: Ça marche")) << t.screen();
    EXPECT_NE(t.screen().find("From: Jörg <joerg@example.com>"), std::string::npos) << t.screen();
    s.press(Key::F8);
    s.press(Key::F8);
    s.press(Key::F8);
    ASSERT_TRUE(s.showText("Café crème")) << t.screen();
    s.press(Key::F8);
    ASSERT_TRUE(s.showText("Schöne Grüße")) << t.screen();

    s.press(Key::F4);
    std::string copy = etc.read("useful.new");
    EXPECT_NE(copy.find("Schöne Grüße"), std::string::npos) << "a copy is UTF-8 text, decoded";
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(Charsets, FollowUpSubjectIsTheRawOriginalWithOneRe) {
    e2e::FakeEditor editor({"An answer.\n"});
    e2e::TempDir tmp;
    e2e::Session s(etc, {InnServer::shared().address(), "-n"},
                   {{"VELKEDITOR", editor.command()},
                    {"VELKUSER", "Tester <tester@velk.test>"},
                    {"VELKSIGNATURE", testsupport::kUnset},
                    {"ORGANIZATION", testsupport::kUnset},
                    {"TMPDIR", tmp.path()}});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 Ça marche")) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Subject: Ça marche")) << t.screen();
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("(y/n) ?")) << t.screen();
    t.send("n");
    ASSERT_TRUE(s.showText("Continue with REPLY (y/n)?")) << t.screen();
    t.send("y");
    ASSERT_TRUE(s.showText("posted ok. Press a key.")) << t.screen();
    long posted = e2e::highWater(InnServer::shared(), group);
    ASSERT_EQ(posted, 7) << "the follow-up arrived";
    e2e::SplitArticle a =
        e2e::splitArticle(e2e::articleByNumber(InnServer::shared(), group, posted));
    EXPECT_EQ(e2e::headerOf(a.headers, "Subject"), "Re: =?UTF-8?Q?=C3=87a_marche?=");
    t.send(" ");
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

TEST(CharsetsFake, StatusLineKeepsItsColumnsWithAWideGroupName) {
    std::string name = "gr\xC3\xBC\xC3\x9F"
                       "e." +
                       repeat("\xC3\xBC", 60);
    FakeNntp server;
    server.on({.prefix = "GROUP", .reply = "211 1 1 1 x\r\n"});
    server.on({.prefix = "XHDR", .reply = FakeNntp::block("221 subjects", {"1 one"})});
    server.on({.prefix = "ARTICLE",
               .reply = FakeNntp::block("220 1 <1@fake>", {"Subject: one", "", "text"})});
    e2e::TempDir etc;
    etc.write("news.grp", name + "\n");
    e2e::Session s(etc, {server.address(), "-n"});
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 one")) << t.screen();
    EXPECT_EQ(columnOf(t.row(0), "msgs="), 58) << t.row(0);
    EXPECT_EQ(columnOf(t.row(0), "curr=1"), 69) << t.row(0);
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("text")) << t.screen();
    EXPECT_EQ(columnOf(t.row(0), "msg=1 "), 42) << t.row(0);
    s.press(Key::Down);
    EXPECT_EQ(columnOf(t.row(0), "curr=2"), 69)
        << "the field is rewritten in its place: " << t.row(0);
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

} // namespace
