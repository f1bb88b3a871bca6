// The commands of the headers screen against a real server: same-subject
// lists, deletion, marking, the searches, listing all again and the sort.
#include <gtest/gtest.h>

#include "e2e/session.h"
#include "support/inn_server.h"

using testsupport::Article;
using testsupport::InnServer;
using testsupport::Key;

namespace {

const char* const subjects[] = {"Hello",       "Re: Hello",     "Re: Re: Hello", "Hello world",
                                "re:HELLO",    "Other topic",   "Another",       "Third",
                                "RE:   hello", "Lonely subject"};

class HeadersCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        group = testsupport::uniqueGroupName("commands");
        InnServer::shared().createGroup(group);
        std::vector<Article> articles;
        int n = 0;
        for (const char* subject : subjects) {
            ++n;
            std::string body = "Plain text of article " + std::to_string(n) + "\n";
            if (n == 6 || n == 8) body += "It hides needle-in-body-xyzzy here.\n";
            articles.push_back({{{"Subject", subject}}, body});
        }
        InnServer::shared().postMany(group, articles);
        etc.write("news.grp", group + "\n");
        session = std::make_unique<e2e::Session>(
            etc, std::vector<std::string>{InnServer::shared().address(), "-n"});
        ASSERT_TRUE(session->show(10, "10 Lonely subject")) << session->term().screen();
    }
    std::vector<std::string> rows(int from, int to) {
        std::vector<std::string> out;
        for (int r = from; r <= to; ++r)
            out.push_back(session->term().row(r));
        return out;
    }
    std::string group;
    e2e::TempDir etc;
    std::unique_ptr<e2e::Session> session;
};

TEST_F(HeadersCommands, SameSubjectListSetsReplyPrefixesAsideAndMarksReachTheFullList) {
    auto& s = *session;
    s.press(Key::Down);
    s.press(Key::F9);
    std::vector<std::string> same = {"1 Hello",    "2 Re: Hello",   "3 Re: Re: Hello",
                                     "5 re:HELLO", "9 RE:   hello", ""};
    EXPECT_EQ(rows(1, 6), same);
    EXPECT_EQ(s.term().row(0), e2e::headersStatus(group, 5, 1))
        << "the numbers are those of the list shown";
    s.press(Key::F9);
    EXPECT_EQ(rows(1, 6), same) << "F9 is ignored in the same-subject list";
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Plain text of article 1")) << s.term().screen();
    s.press(Key::Esc);
    EXPECT_EQ(s.term().row(1), "1■Hello");
    s.press(Key::Esc);
    EXPECT_EQ(s.term().row(1), "1■Hello") << "the copy's mark reaches the full list";
    EXPECT_EQ(s.term().row(3), "3 Re: Re: Hello");
    EXPECT_EQ(s.term().bg(2, 0).index, 7) << "the cursor is back on its entry";
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), group + " 1 1\n");
}

// Whatever moves the bar, the status line names the entry under it.
// Reply prefixes of other software ("AW:" from German readers, "Re[2]:",
// "Re^3:") are set aside as threads set them aside; a subject that only
// begins alike is no reply.
TEST(SameSubject, ListsRepliesWhateverTheirPrefix) {
    std::string group = testsupport::uniqueGroupName("prefixes");
    InnServer::shared().createGroup(group);
    std::vector<Article> articles;
    for (const char* subject : {"Kettles", "AW: Kettles", "Kettles boil", "Re[2]: kettles",
                                "RE: Aw: Kettles", "Re^3: Kettles", "Lids"})
        articles.push_back({{{"Subject", subject}}, "text\n"});
    InnServer::shared().postMany(group, articles);
    e2e::TempDir etc;
    etc.write("news.grp", group + "\n");
    e2e::Session s(etc, {InnServer::shared().address(), "-n"});
    ASSERT_TRUE(s.show(7, "7 Lids")) << s.term().screen();
    s.press(Key::Down);
    s.press(Key::F9);
    std::vector<std::string> same = {"1 Kettles",         "2 AW: Kettles",   "4 Re[2]: kettles",
                                     "5 RE: Aw: Kettles", "6 Re^3: Kettles", ""};
    std::vector<std::string> shown;
    for (int r = 1; r <= 6; ++r)
        shown.push_back(s.term().row(r));
    EXPECT_EQ(shown, same) << s.term().screen();
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(HeadersCommands, StatusLineFollowsTheBarAfterViewerMovesAndSearches) {
    auto& s = *session;
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Plain text of article 1")) << s.term().screen();
    s.press(Key::F8);
    ASSERT_TRUE(s.showText("Plain text of article 2")) << s.term().screen();
    s.press(Key::F8);
    ASSERT_TRUE(s.showText("Plain text of article 3")) << s.term().screen();
    s.press(Key::Esc);
    EXPECT_EQ(s.term().row(0), e2e::headersStatus(group, 10, 3)) << "after F8 in the viewer";

    s.press(Key::AltS);
    session->answer("Enter pattern-->", "third\r");
    EXPECT_EQ(s.term().row(1), "8 Third");
    EXPECT_EQ(s.term().row(0), e2e::headersStatus(group, 10, 8)) << "after a subject search";

    s.press(Key::Home);
    s.press(Key::ShiftF7);
    session->answer("Enter pattern --->", "needle-in-body-xyzzy\r");
    ASSERT_TRUE(s.showText("Plain text of article 6")) << s.term().screen();
    s.press(Key::Esc);
    EXPECT_EQ(s.term().row(0), e2e::headersStatus(group, 10, 6)) << "after an article search";
    s.press(Key::ShiftF8);
    ASSERT_TRUE(s.showText("Plain text of article 8")) << s.term().screen();
    s.press(Key::Esc);
    EXPECT_EQ(s.term().row(0), e2e::headersStatus(group, 10, 8)) << "after repeating it";
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(HeadersCommands, CopiesAndQuotesTakeTheRot13StateShown) {
    auto& s = *session;
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Plain text of article 1")) << s.term().screen();
    s.press(Key::ShiftF1);
    ASSERT_TRUE(s.showText("Cynva grkg bs negvpyr 1")) << s.term().screen();
    s.press(Key::F4);
    EXPECT_NE(etc.read("useful.new").find("Cynva grkg bs negvpyr 1\r\n"), std::string::npos)
        << etc.read("useful.new");
    s.press(Key::ShiftF1);
    s.press(Key::F4);
    EXPECT_NE(etc.read("useful.new").find("Plain text of article 1\r\n"), std::string::npos);
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(HeadersCommands, DeletingTheOnlyEntryOfASameSubjectListShowsTheFullListAsItWas) {
    auto& s = *session;
    s.press(Key::End);
    s.press(Key::F9);
    EXPECT_EQ(s.term().row(1), "10 Lonely subject");
    EXPECT_EQ(s.term().row(2), "");
    s.press(Key::Del);
    EXPECT_EQ(s.term().row(10), "10 Lonely subject") << "only the copy goes, unmarked";
    EXPECT_EQ(s.term().row(1), "1 Hello");
    EXPECT_EQ(s.term().bg(10, 0).index, 7);
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), group + " 10 10\n");
}

TEST_F(HeadersCommands, MarkingAboveTheCursorReachesNewsGrp) {
    auto& s = *session;
    s.press(Key::Down, 2);
    s.press(Key::ShiftF9);
    std::vector<std::string> marked = {"1■Hello", "2■Re: Hello", "3■Re: Re: Hello",
                                       "4 Hello world"};
    EXPECT_EQ(rows(1, 4), marked);
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), group + " 1 3\n");
}

TEST_F(HeadersCommands, SubjectSearchFindsNumbersAndRepeatsWithoutWrapping) {
    auto& s = *session;
    s.press(Key::AltS);
    session->answer("Enter pattern-->", "10\r");
    EXPECT_EQ(s.term().row(1), "10 Lonely subject") << "the match becomes the top row";
    EXPECT_EQ(s.term().bg(1, 0).index, 7);
    s.press(Key::AltS);
    session->answer("Enter pattern-->", "hello\r");
    EXPECT_EQ(s.term().row(1), "1 Hello");
    for (const char* next :
         {"2 Re: Hello", "3 Re: Re: Hello", "4 Hello world", "5 re:HELLO", "9 RE:   hello"}) {
        s.press(Key::AltR);
        EXPECT_EQ(s.term().row(1), next);
    }
    s.press(Key::AltR);
    EXPECT_EQ(s.term().row(0), "Not found. Press any key to continue.");
    s.press(Key::Space);
    EXPECT_EQ(s.term().row(1), "9 RE:   hello") << "no wrap-around, the cursor stays";
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(HeadersCommands, ArticleSearchOpensTheArticleWhoseBodyHoldsThePattern) {
    auto& s = *session;
    s.press(Key::ShiftF7);
    session->answer("Enter pattern --->", "needle-in-body-xyzzy\r");
    ASSERT_TRUE(s.showText("Plain text of article 6")) << s.term().screen();
    s.press(Key::Esc);
    EXPECT_EQ(s.term().row(1), "6■Other topic");
    s.press(Key::ShiftF8);
    ASSERT_TRUE(s.showText("Plain text of article 8")) << s.term().screen();
    s.press(Key::Esc);
    EXPECT_EQ(s.term().row(1), "8■Third");
    s.press(Key::ShiftF8);
    ASSERT_TRUE(s.showText("not found...Press any key")) << s.term().screen();
    s.press(Key::Space);
    EXPECT_EQ(s.term().row(1), "8■Third");
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), group + " 6 6 8 8\n");
}

TEST_F(HeadersCommands, ListingAllAgainBringsDeletedEntriesBackMarked) {
    auto& s = *session;
    s.press(Key::Del, 2);
    EXPECT_EQ(s.term().row(1), "3 Re: Re: Hello");
    s.press(Key::F5);
    ASSERT_TRUE(s.show(0, e2e::headersStatus(group, 10, 1))) << s.term().screen();
    std::vector<std::string> back = {"1■Hello", "2■Re: Hello", "3 Re: Re: Hello"};
    EXPECT_EQ(rows(1, 3), back);
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(HeadersCommands, SortBySubjectKeepsEqualSubjectsInTheirOrder) {
    auto& s = *session;
    s.press(Key::Down, 3);
    s.press(Key::ShiftF10);
    std::vector<std::string> sorted = {
        "7 Another",     "1 Hello",       "2 Re: Hello",       "3 Re: Re: Hello", "5 re:HELLO",
        "9 RE:   hello", "4 Hello world", "10 Lonely subject", "6 Other topic",   "8 Third"};
    EXPECT_EQ(rows(1, 10), sorted);
    EXPECT_EQ(s.term().bg(1, 0).index, 7) << "the cursor goes to the first entry";
    EXPECT_EQ(s.term().row(0), e2e::headersStatus(group, 10, 1))
        << "curr= names the entry under the bar";
    EXPECT_EQ(s.quit(), 0);
}

TEST_F(HeadersCommands, ViewerAppendsCopiesAndTheNextKeyActs) {
    auto& s = *session;
    s.press(Key::F2);
    ASSERT_TRUE(s.showText("Plain text of article 1")) << s.term().screen();
    s.press(Key::F4);
    std::string useful = etc.file("useful.new");
    EXPECT_EQ(s.term().row(23), "News added to file " + useful) << "nothing of the key line stays";
    s.press(Key::F4);
    s.press(Key::F8);
    ASSERT_TRUE(s.showText("Plain text of article 2")) << "the key after the confirmation acts";

    std::string copy = etc.read("useful.new");
    std::string separator = std::string(71, '=') + "\r\n";
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy.back(), '\x1A');
    EXPECT_EQ(std::count(copy.begin(), copy.end(), '\x1A'), 1);
    size_t first = copy.find(separator);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(copy.find(separator, first + 1), std::string::npos) << "two copies";
    EXPECT_NE(copy.find("Plain text of article 1\r\n"), std::string::npos);
    EXPECT_NE(copy.find("Bottom of News"), std::string::npos);

    etc.write("mine.txt", "kept bytes");
    s.press(Key::F5);
    session->answer("Enter file name to append to --->", etc.file("mine.txt") + "\r");
    EXPECT_EQ(s.term().row(23).rfind("News added to file " + etc.file("mine.txt"), 0), 0u);
    EXPECT_EQ(etc.read("mine.txt").rfind("kept bytes", 0), 0u);
    EXPECT_NE(etc.read("mine.txt").find("Plain text of article 2\r\n"), std::string::npos);

    s.press(Key::F5);
    session->answer("Enter file name to append to --->", etc.path() + "\r");
    ASSERT_TRUE(s.showText("Can not open " + etc.path() + "... Press a key.")) << s.term().screen();
    s.press(Key::Space);
    EXPECT_TRUE(s.show(0, e2e::viewerStatus(group, 2, 0, 1).substr(0, 50)));
    s.press(Key::Esc);
    EXPECT_EQ(s.quit(), 0);
}

} // namespace
