// Against INN, which offers OVER: both connections load by overview, and
// a wide terminal shows each article's author and line count.
#include <gtest/gtest.h>

#include "e2e/session.h"
#include "support/inn_server.h"
#include "support/refusing_proxy.h"

using testsupport::Article;
using testsupport::InnServer;
using testsupport::Key;

namespace {

TEST(OverviewInn, GroupsLoadByOverAndShowTheirAuthorsAtWideTerminals) {
    InnServer& inn = InnServer::shared();
    std::string group = testsupport::uniqueGroupName("overview");
    inn.createGroup(group);
    inn.postMany(group, {{{{"Subject", "First post"},
                           {"From", "\"Doe, Jane\" <jane@example.net>"},
                           {"Date", "Tue, 22 Dec 2026 10:00:00 +0000"}},
                          "one\ntwo\nthree\n"},
                         {{{"Subject", "Re: First post"},
                           {"From", "=?UTF-8?Q?J=C3=BCrgen?= <j@example.net>"},
                           {"Date", "Wed, 23 Dec 2026 08:00:00 +0000"}},
                          "a reply\n"}});
    // Relays every command, refusing none: it counts what velk asks.
    testsupport::RefusingProxy counting(inn.port(), {});
    e2e::TempDir etc;
    etc.write("news.grp", group + "\n");
    e2e::Session s(etc, {counting.address(), "-n"}, {{"TZ", "UTC"}}, 25, 132);
    auto& t = s.term();
    ASSERT_TRUE(s.show(1, "1 First post")) << t.screen();
    auto author = [&](int row) { return t.row(row).substr(89, 24); };
    EXPECT_EQ(author(1), "Doe, Jane               ") << t.row(1);
    EXPECT_EQ(t.row(1).substr(113), "     3  2026-12-22");
    EXPECT_EQ(t.row(2).substr(0, 16), "2 Re: First post");
    EXPECT_TRUE(t.row(2).ends_with("Jürgen" + std::string(18, ' ') + "     1  2026-12-23"))
        << t.row(2);
    s.press(Key::F5);
    ASSERT_TRUE(s.show(1, "1 First post")) << t.screen();
    EXPECT_EQ(counting.count("OVER"), 3)
        << "the loader asked its first screen and the rest, F5 the whole group";
    EXPECT_EQ(counting.count("XHDR"), 0);
    EXPECT_EQ(counting.count("HEAD"), 0);
    EXPECT_EQ(s.quit(), 0);
}

} // namespace
