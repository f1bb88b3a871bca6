// The viewer on terminals of every size against a real server: long lines
// wrapped whole or cut and panned, the short header set and all headers.
#include <gtest/gtest.h>

#include "e2e/session.h"
#include "support/inn_server.h"

using testsupport::Article;
using testsupport::InnServer;
using testsupport::Key;

namespace {

// 116 characters, its end easy to find.
std::string longLine() {
    std::string line;
    for (int i = 0; line.size() < 110; ++i)
        line += "word" + std::to_string(i % 10) + " ";
    line.resize(110);
    return line + "THEEND";
}

std::string wideSubject() {
    std::string s = "Wide";
    for (int i = 0; s.size() < 240; ++i)
        s += " s" + std::to_string(i);
    return s;
}

struct Size {
    int rows, cols;
};

void PrintTo(const Size& s, std::ostream* os) {
    *os << s.cols << "x" << s.rows;
}

class ViewerLayout : public ::testing::TestWithParam<Size> {
  protected:
    void SetUp() override {
        group = testsupport::uniqueGroupName("layout");
        InnServer::shared().createGroup(group);
        InnServer::shared().postMany(group, {{{{"Subject", "Long lines"},
                                               {"From", "Poster <poster@example.com>"},
                                               {"Reply-To", "Other <other@example.com>"},
                                               {"Keywords", "hidden-by-default"}},
                                              "First line\n" + longLine() + "\nLast line\n"},
                                             {{{"Subject", wideSubject()}}, "Short\n"}});
        etc.write("news.grp", group + "\n");
        session = std::make_unique<e2e::Session>(
            etc, std::vector<std::string>{InnServer::shared().address(), "-n"},
            testsupport::Terminal::Env{}, GetParam().rows, GetParam().cols);
        ASSERT_TRUE(session->show(1, "1 Long lines")) << session->term().screen();
        session->press(Key::F2);
        ASSERT_TRUE(session->showText("First line")) << session->term().screen();
    }
    void type(const char* keys) {
        session->term().send(keys);
        session->term().settle(200);
    }
    int rowOf(const std::string& prefix) {
        for (int r = 0; r < session->term().rows(); ++r)
            if (session->term().row(r).rfind(prefix, 0) == 0) return r;
        return -1;
    }
    std::string group;
    e2e::TempDir etc;
    std::unique_ptr<e2e::Session> session;
};

TEST_P(ViewerLayout, ShortHeadersByDefaultAndAllOnTheToggle) {
    auto& t = session->term();
    for (const char* shown :
         {"From: Poster", "Newsgroups: ", "Subject: Long lines", "Date: ", "Reply-To: Other"})
        EXPECT_NE(rowOf(shown), -1) << shown << " is missing: " << t.screen();
    for (const char* hidden : {"Path: ", "Message-ID: ", "Keywords: "})
        EXPECT_EQ(rowOf(hidden), -1) << hidden << " is shown: " << t.screen();
    type("h");
    EXPECT_NE(rowOf("Path: "), -1) << t.screen();
    EXPECT_NE(rowOf("Keywords: hidden-by-default"), -1) << t.screen();
    type("h");
    EXPECT_EQ(rowOf("Path: "), -1) << t.screen();
    session->press(Key::Esc);
    EXPECT_EQ(session->quit(), 0);
}

TEST_P(ViewerLayout, LongLinesWrapWholeAndTheCutViewPans) {
    auto& t = session->term();
    int cols = GetParam().cols;
    std::string line = longLine();
    int row = rowOf("word0 word1");
    ASSERT_NE(row, -1) << t.screen();
    if (cols > 116) {
        EXPECT_EQ(t.row(row), line) << "the line fits the width";
    } else {
        EXPECT_EQ(t.row(row), line.substr(0, static_cast<size_t>(cols - 1)) + "\\")
            << "a wrapped row is marked in the last column";
        EXPECT_EQ(t.row(row + 1), line.substr(static_cast<size_t>(cols - 1)));
    }
    EXPECT_EQ(t.row(row + (cols > 116 ? 1 : 2)), "Last line");

    type("l");
    row = rowOf("word0 word1");
    ASSERT_NE(row, -1) << t.screen();
    EXPECT_EQ(t.row(row), line.substr(0, static_cast<size_t>(std::min(cols, 116))))
        << "the cut view";
    EXPECT_EQ(t.row(row + 1), "Last line");
    session->press(Key::Right, 2);
    size_t pan = static_cast<size_t>(cols / 4 * 2);
    EXPECT_EQ(t.row(row), line.substr(pan, static_cast<size_t>(cols))) << t.screen();
    session->press(Key::Left, 2);
    EXPECT_EQ(t.row(row).rfind("word0 word1", 0), 0u) << t.screen();
    type("l");
    EXPECT_EQ(t.row(rowOf("word0 word1") + 1).empty(), false) << "wrapped again";
    session->press(Key::Esc);
    EXPECT_EQ(session->quit(), 0);
}

// The lists, status and key lines take the terminal's width; at 80
// columns they are the classic ones.
TEST_P(ViewerLayout, ListsAndStatusLinesTakeTheWholeWidth) {
    auto& t = session->term();
    int cols = GetParam().cols;
    std::string status = t.row(0);
    EXPECT_EQ(status.rfind(" Group " + group, 0), 0u) << status;
    EXPECT_EQ(status.find("msg=1 "), static_cast<size_t>(cols - 38)) << status;
    EXPECT_EQ(status.find("curr=1"), static_cast<size_t>(cols - 11)) << status;
    EXPECT_EQ(t.bg(0, cols - 1).index, t.bg(0, 0).index) << "the status colour to the edge";
    EXPECT_EQ(t.bg(GetParam().rows - 2, cols - 1).index, t.bg(0, 0).index);
    session->press(Key::Down);
    EXPECT_EQ(t.row(0).find("curr=2"), static_cast<size_t>(cols - 11)) << t.row(0);
    session->press(Key::Esc);
    if (cols == 80) {
        EXPECT_EQ(t.row(2), ("2 " + wideSubject()).substr(0, static_cast<size_t>(cols - 1)));
    } else {
        // The author, line count and day columns (44 wide) end the line a
        // column short of the edge.
        EXPECT_EQ(t.row(2).size(), static_cast<size_t>(cols - 1)) << t.row(2);
        EXPECT_EQ(
            t.row(2).rfind(("2 " + wideSubject()).substr(0, static_cast<size_t>(cols - 45)), 0), 0u)
            << t.row(2);
    }
    EXPECT_EQ(t.row(0), e2e::headersStatus(group, 2, 1)
                            .insert(57, std::string(static_cast<size_t>(cols - 80), ' ')));
    EXPECT_EQ(t.bg(GetParam().rows - 1, cols - 1).index, t.bg(0, 0).index);
    EXPECT_EQ(session->quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, ViewerLayout,
                         ::testing::Values(Size{25, 80}, Size{43, 132}, Size{60, 200}),
                         [](const auto& info) {
                             return std::to_string(info.param.cols) + "x" +
                                    std::to_string(info.param.rows);
                         });

} // namespace
