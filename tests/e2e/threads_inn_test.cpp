// The thread view and the score rules against a real server: the tree a
// group of discussions shows, collapsing, thread marks reaching news.grp,
// and rules that hide or highlight articles in every group.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "e2e/session.h"
#include "support/inn_server.h"

using testsupport::Article;
using testsupport::InnServer;
using testsupport::Key;

namespace {

struct Post {
    const char* id;
    const char* refs;
    const char* subject;
    const char* from;
};

// Chains, a reply whose parent never reached the server, orphans that
// only their subject ("Re:", "RE:", "Aw:") ties to a thread, a crosspost.
const Post posts[] = {
    {"<k1@velk.test>", "", "Kettles", "Ann <ann@velk.test>"},
    {"<k2@velk.test>", "<k1@velk.test>", "Re: Kettles", "Bob <bob@velk.test>"},
    {"<k3@velk.test>", "<k1@velk.test> <k2@velk.test>", "Re: Kettles", "Ann <ann@velk.test>"},
    {"<t1@velk.test>", "", "Teapots", "Cy <cy@velk.test>"},
    {"<k4@velk.test>", "<k1@velk.test>", "Re: Kettles", "Dee <dee@velk.test>"},
    {"<t2@velk.test>", "<t1@velk.test>", "Re: Teapots", "Ann <ann@velk.test>"},
    {"<k5@velk.test>", "<k1@velk.test> <gone1@velk.test>", "Re: Kettles", "Bob <bob@velk.test>"},
    {"<s1@velk.test>", "<gone2@velk.test>", "Re: Spouts", "Cy <cy@velk.test>"},
    {"<s2@velk.test>", "<gone3@velk.test>", "RE: spouts", "Dee <dee@velk.test>"},
    {"<t3@velk.test>", "<gone4@velk.test>", "Aw: Teapots", "Eve <eve@velk.test>"},
    {"<k6@velk.test>", "<k1@velk.test> <k2@velk.test> <k3@velk.test>", "Re: Kettles",
     "Cy <cy@velk.test>"},
    {"<l1@velk.test>", "", "Lids", "Eve <eve@velk.test>"},
};
constexpr int crossposted = 11; // also in the second group

// The tree the References define, built here the plain way: the parent is
// the last referenced article present; an article with none present hangs
// under the first article that starts its subject, if any.
std::vector<std::string> expectedRows() {
    const int n = static_cast<int>(std::size(posts));
    auto key = [](std::string s) {
        for (;;) {
            size_t colon = s.find(':');
            std::string head = s.substr(0, colon);
            for (char& c : head)
                c = static_cast<char>(tolower(c));
            if (colon == std::string::npos || (head != "re" && head != "aw")) break;
            s = s.substr(colon + 1);
            s.erase(0, s.find_first_not_of(' '));
        }
        for (char& c : s)
            c = static_cast<char>(tolower(c));
        return s;
    };
    std::vector<int> parent(n, -1);
    for (int i = 0; i < n; ++i) {
        std::string refs = posts[i].refs;
        for (int j = 0; j < n; ++j)
            if (!refs.empty() && refs.rfind(posts[j].id) != std::string::npos &&
                (parent[i] < 0 || refs.rfind(posts[j].id) > refs.rfind(posts[parent[i]].id)))
                parent[i] = j;
    }
    for (int i = 0; i < n; ++i) {
        if (parent[i] >= 0 || std::string(posts[i].refs).empty()) continue;
        for (int j = 0; j < i; ++j)
            if (parent[j] < 0 && key(posts[j].subject) == key(posts[i].subject)) {
                parent[i] = j;
                break;
            }
    }
    std::vector<std::string> rows;
    std::function<void(int, std::string)> walk = [&](int at, std::string lead) {
        std::vector<int> kids;
        for (int i = 0; i < n; ++i)
            if (parent[i] == at) kids.push_back(i);
        for (size_t k = 0; k < kids.size(); ++k) {
            bool last = k + 1 == kids.size();
            int i = kids[k];
            std::string here = at < 0 ? "" : lead + (last ? "└─" : "├─");
            rows.push_back(std::to_string(i + 1) + " " + here + posts[i].subject);
            walk(i, at < 0 ? "" : lead + (last ? "  " : "│ "));
        }
    };
    walk(-1, "");
    return rows;
}

// A character key, then the screen settled.
void type(e2e::Session& s, const char* key) {
    s.term().send(key);
    s.term().settle();
}

class ThreadsInn : public ::testing::Test {
  protected:
    void SetUp() override {
        group = testsupport::uniqueGroupName("threads");
        other = testsupport::uniqueGroupName("threads.other");
        InnServer::shared().createGroup(group);
        InnServer::shared().createGroup(other);
        std::vector<Article> articles;
        int n = 0;
        for (const Post& p : posts) {
            ++n;
            Article a{{{"Message-ID", p.id}, {"Subject", p.subject}, {"From", p.from}},
                      "Text of article " + std::to_string(n) + "\n"};
            if (*p.refs) a.headers.push_back({"References", p.refs});
            if (n == crossposted) a.headers.push_back({"Newsgroups", group + "," + other});
            articles.push_back(a);
        }
        InnServer::shared().postMany(group, articles);
        InnServer::shared().post(
            other, {{{"Subject", "Cheap watches"}, {"From", "Spam <spammer@velk.test>"}}, "buy\n"});
        InnServer::shared().post(
            other, {{{"Subject", "A fine teapot"}, {"From", "Fay <fay@velk.test>"}}, "tea\n"});
        etc.write("news.grp", group + "\n" + other + "\n");
    }
    void start() {
        session = std::make_unique<e2e::Session>(
            etc, std::vector<std::string>{InnServer::shared().address(), "-n"});
    }
    std::vector<std::string> rows(int from, int to) {
        std::vector<std::string> out;
        for (int r = from; r <= to; ++r)
            out.push_back(session->term().row(r));
        return out;
    }
    std::string group, other;
    e2e::TempDir etc;
    std::unique_ptr<e2e::Session> session;
};

TEST_F(ThreadsInn, ThreadViewShowsTheTreeOfTheReferencesAndIsRemembered) {
    start();
    auto& s = *session;
    ASSERT_TRUE(s.show(12, "12 Lids")) << s.term().screen();
    type(s, "t");
    std::vector<std::string> tree = expectedRows();
    ASSERT_EQ(tree.size(), 12u);
    EXPECT_EQ(rows(1, 12), tree) << s.term().screen();
    EXPECT_EQ(s.quit(), 0);
    // The next start opens in the thread view.
    start();
    ASSERT_TRUE(session->show(12, tree[11])) << session->term().screen();
    EXPECT_EQ(session->quit(), 0);
}

TEST_F(ThreadsInn, CollapseNextUnreadThreadAndThreadReadReachNewsGrp) {
    etc.write("news.opt", "threads on\n");
    start();
    auto& s = *session;
    ASSERT_TRUE(s.show(1, "1 Kettles")) << s.term().screen();
    type(s, "z");
    EXPECT_EQ(s.term().row(1), "1 [6/6] Kettles") << s.term().screen();
    EXPECT_EQ(s.term().row(2), "4 Teapots");
    type(s, "T");
    EXPECT_EQ(s.term().row(1), "1■[0/6] Kettles") << s.term().screen();
    EXPECT_EQ(s.term().row(0), e2e::headersStatus(group, 7, 2)) << "on the next unread thread";
    type(s, "N");
    EXPECT_EQ(s.term().row(0), e2e::headersStatus(group, 7, 5)) << s.term().screen();
    type(s, "z");
    EXPECT_EQ(s.term().row(5), "8 [2/2] Re: Spouts") << s.term().screen();
    type(s, "z");
    EXPECT_EQ(s.term().row(6), "9 └─RE: spouts") << s.term().screen();
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), group + " 1 3 5 5 7 7 11 11\n" + other + " 1 1\n")
        << "the thread's crosspost is read in the other group too";
}

TEST_F(ThreadsInn, ScoreRulesHideAnAuthorEverywhereAndHighlightASubject) {
    etc.write("news.score", "# kill and score\n"
                            "-100 From: spammer@velk.test\n"
                            "-5 From: /^Bob /\n"
                            "[*]\n"
                            "20 Subject: /\\bteapots?\\b/\n"
                            "this line is no rule\n");
    start();
    auto& s = *session;
    // Bob's articles 2 and 7 are gone from the list.
    ASSERT_TRUE(s.show(10, "12 Lids")) << s.term().screen();
    EXPECT_EQ(rows(1, 3), (std::vector<std::string>{"1 Kettles", "3 Re: Kettles", "4 Teapots"}));
    EXPECT_NE(s.term().row(23).find("news.score line 6: "), std::string::npos) << s.term().screen();
    auto colour = [&](int row) { return s.term().bg(row, 0).index; };
    s.press(Key::Down);
    EXPECT_EQ(colour(1), 4) << "text colour: blue";
    EXPECT_EQ(colour(3), 1) << "the marked colour (red) for a teapot";
    s.press(Key::F8);
    // The crosspost, then the teapot: the spammer's article 2 does not show
    // here either.
    ASSERT_TRUE(s.show(2, "3 A fine teapot")) << s.term().screen();
    EXPECT_EQ(s.term().row(1), "1 Re: Kettles");
    EXPECT_EQ(colour(2), 1) << "highlighted in every group";
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), group + " 2 2 7 7\n" + other + " 2 2\n");
}

TEST_F(ThreadsInn, KeyAppendsAScoreRuleForTheAuthorUnderTheBar) {
    etc.write("news.score", "# mine\n");
    start();
    auto& s = *session;
    ASSERT_TRUE(s.show(12, "12 Lids")) << s.term().screen();
    s.press(Key::Down); // 2, Bob
    type(s, "K");
    s.answer("under the bar ?", "a");
    s.answer("highlights) ?", "-10\r");
    s.answer("(y/n) ?", "n");
    ASSERT_TRUE(s.show(2, "3 Re: Kettles")) << s.term().screen();
    EXPECT_EQ(etc.read("news.score"), "# mine\n[*]\n-10 From: bob@velk.test\n");
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), group + " 2 2 7 7\n" + other + "\n");
}

} // namespace
