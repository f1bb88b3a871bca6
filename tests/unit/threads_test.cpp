// Threading: parents from References, orphans joined by subject, the tree
// lines, and inputs that must neither loop nor lose an article.
#include <gtest/gtest.h>

#include "threads/threads.h"

namespace {

struct A {
    ArticleNumber number;
    const char* id;
    const char* refs;
    const char* subject;
};

std::vector<ThreadArticle> inputs(const std::vector<A>& as) {
    std::vector<ThreadArticle> in;
    for (const A& a : as)
        in.push_back({a.number, a.id, a.refs, a.subject});
    return in;
}

// The view as it is drawn: tree prefix and number, one row a line.
std::string drawn(const std::vector<A>& as, bool utf8 = false) {
    std::vector<ThreadArticle> in = inputs(as);
    std::vector<ThreadRow> rows = buildThreads(in);
    std::string out;
    for (size_t r = 0; r < rows.size(); ++r)
        out += treePrefix(rows, r, utf8) + std::to_string(in[rows[r].article].number) + "\n";
    return out;
}

struct TreeCase {
    const char* name;
    std::vector<A> articles;
    const char* tree;
};

class ThreadTreeTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ThreadTreeTest, DrawsTheDiscussion) {
    EXPECT_EQ(drawn(GetParam().articles), GetParam().tree);
}

INSTANTIATE_TEST_SUITE_P(
    Threads, ThreadTreeTest,
    ::testing::Values(
        TreeCase{"chain_and_siblings",
                 {{1, "<a>", "", "Kettles"},
                  {2, "<b>", "<a>", "Re: Kettles"},
                  {3, "<c>", "<a> <b>", "Re: Kettles"},
                  {4, "<d>", "<a>", "Re: Kettles"},
                  {5, "<e>", "", "Teapots"}},
                 "1\n+-2\n| \\-3\n\\-4\n5\n"},
        // Replies listed before their parents (numbers out of order in the
        // input) still sit under them, by number.
        TreeCase{"input_order_does_not_matter",
                 {{4, "<d>", "<a>", "Re: K"}, {2, "<b>", "<a>", "Re: K"}, {1, "<a>", "", "K"}},
                 "1\n+-2\n\\-4\n"},
        // The direct parent expired: the reply hangs under its grandparent.
        TreeCase{"missing_parent_walks_back",
                 {{1, "<a>", "", "K"}, {3, "<c>", "<a> <b>", "Re: K"}},
                 "1\n\\-3\n"},
        // Chains without blanks between the IDs, and folded with tabs.
        TreeCase{"chain_without_blanks",
                 {{1, "<a>", "", "K"}, {2, "<b>", "<a><x>", "Re: K"}, {3, "<c>", "<a>\t<b>", "K"}},
                 "1\n\\-2\n  \\-3\n"},
        // Every parent gone: the subject joins the thread, whatever the
        // reply prefix looks like.
        TreeCase{"orphans_join_by_subject",
                 {{1, "<a>", "", "Kettle trouble"},
                  {2, "<b>", "<gone>", "Re: Kettle trouble"},
                  {3, "<c>", "<gone2>", "RE: kettle TROUBLE"},
                  {4, "<d>", "", "Re[2]: Kettle trouble"},
                  {5, "<e>", "", "Aw: Re: Kettle trouble "},
                  {6, "<f>", "", "Kettles"}},
                 "1\n+-2\n+-3\n+-4\n\\-5\n6\n"},
        // Orphans without a starter: the first of them is the root.
        TreeCase{"orphans_without_a_starter",
                 {{7, "<g>", "<gone>", "Re: Lids"}, {5, "<e>", "<gone>", "Re: Lids"}},
                 "5\n\\-7\n"},
        // Two articles that start the same subject are two discussions.
        TreeCase{"equal_starters_stay_apart",
                 {{1, "<a>", "", "Help"}, {2, "<b>", "", "Help"}, {3, "<c>", "<b>", "Re: Help"}},
                 "1\n2\n\\-3\n"},
        // Without overview data (no IDs) the subjects alone make the threads.
        TreeCase{"subjects_only",
                 {{1, "", "", "Spouts"},
                  {2, "", "", "Lids"},
                  {3, "", "", "Re: Spouts"},
                  {4, "", "", "Re: Lids"},
                  {5, "", "", "Re: Re: Spouts"}},
                 "1\n+-3\n\\-5\n2\n\\-4\n"},
        // A duplicate Message-ID is nobody's parent but keeps its place.
        TreeCase{"duplicate_ids",
                 {{1, "<a>", "", "K"}, {2, "<a>", "", "L"}, {3, "<c>", "<a>", "Re: K"}},
                 "1\n\\-3\n2\n"},
        // Circles of References are cut above their lowest number.
        TreeCase{"cycle",
                 {{1, "<a>", "<c>", "K"}, {2, "<b>", "<a>", "K"}, {3, "<c>", "<b>", "K"}},
                 "1\n\\-2\n  \\-3\n"},
        TreeCase{"self_reference", {{1, "<a>", "<a>", "K"}, {2, "<b>", "<a>", "K"}}, "1\n\\-2\n"},
        TreeCase{"empty_subjects_do_not_join", {{1, "", "<x>", ""}, {2, "", "<y>", ""}}, "1\n2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThreadTree, DrawsBoxLinesInUtf8) {
    std::vector<A> as = {{1, "<a>", "", "K"},
                         {2, "<b>", "<a>", "Re: K"},
                         {3, "<c>", "<b>", "Re: K"},
                         {4, "<d>", "<a>", "Re: K"}};
    EXPECT_EQ(drawn(as, true), "1\n├─2\n│ └─3\n└─4\n");
}

// A very long chain stays one thread; only its deepest levels are drawn.
TEST(ThreadTree, DeepChainIsBoundedWhenDrawn) {
    std::vector<std::string> ids, refs(1);
    std::vector<A> as;
    const size_t n = 5000;
    for (size_t i = 0; i < n; ++i)
        ids.push_back("<" + std::to_string(i) + ">");
    for (size_t i = 1; i < n; ++i)
        refs.push_back(refs.back() + ids[i - 1]);
    for (size_t i = 0; i < n; ++i)
        as.push_back({static_cast<ArticleNumber>(i + 1), ids[i].c_str(), refs[i].c_str(), "K"});
    std::vector<ThreadArticle> in = inputs(as);
    std::vector<ThreadRow> rows = buildThreads(in);
    ASSERT_EQ(rows.size(), n);
    EXPECT_EQ(rows.back().depth, n - 1);
    EXPECT_EQ(treePrefix(rows, n - 1, false, 3), "    \\-");
    EXPECT_EQ(threadEnd(rows, 0), n);
    EXPECT_EQ(threadStart(rows, n - 1), 0u);
}

TEST(ThreadTree, EveryArticleExactlyOnce) {
    // Numbers repeat, IDs repeat, chains point anywhere: still a permutation.
    std::vector<std::string> ids, refs;
    for (int i = 0; i < 300; ++i) {
        ids.push_back("<" + std::to_string(i % 37) + ">");
        refs.push_back("<" + std::to_string((i * 7) % 41) + "> <" + std::to_string(i % 29) + ">");
    }
    std::vector<A> as;
    for (int i = 0; i < 300; ++i)
        as.push_back({i % 50, ids[static_cast<size_t>(i)].c_str(),
                      refs[static_cast<size_t>(i)].c_str(), i % 3 ? "Re: x" : "x"});
    std::vector<ThreadRow> rows = buildThreads(inputs(as));
    ASSERT_EQ(rows.size(), as.size());
    std::vector<bool> seen(as.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        EXPECT_FALSE(seen[rows[r].article]);
        seen[rows[r].article] = true;
        if (rows[r].depth > 0) {
            EXPECT_EQ(rows[rows[r].parentRow].depth + 1, rows[r].depth);
        }
    }
}

struct SubjectCase {
    const char* subject;
    const char* key;
};

void PrintTo(const SubjectCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.subject));
}

class ThreadSubjectTest : public ::testing::TestWithParam<SubjectCase> {};

TEST_P(ThreadSubjectTest, DropsReplyPrefixes) {
    EXPECT_EQ(threadSubject(GetParam().subject), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Subjects, ThreadSubjectTest,
    ::testing::Values(
        SubjectCase{"Re: Kettles", "Kettles"}, SubjectCase{"RE:Kettles", "Kettles"},
        SubjectCase{"rE:Kettles", "Kettles"}, SubjectCase{"Aw: Kettles", "Kettles"},
        SubjectCase{"Re:   Kettles", "Kettles"}, SubjectCase{"re: Re: Kettles ", "Kettles"},
        SubjectCase{"Re[12]: Kettles", "Kettles"}, SubjectCase{"Re^2: Kettles", "Kettles"},
        SubjectCase{"Re(3): Kettles", "Kettles"}, SubjectCase{"AW: Re: Kettles", "Kettles"},
        SubjectCase{"Really kettles", "Really kettles"},
        SubjectCase{"Re[: Kettles", "Re[: Kettles"}, SubjectCase{"Re[2 Kettles", "Re[2 Kettles"},
        SubjectCase{"Re:", ""}, SubjectCase{"", ""}));

} // namespace
