// news.opt: the view choices the keys remember.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "files/files.h"
#include "support/scratch_dir.h"

namespace {

class ViewOptions : public ::testing::Test {
  protected:
    void SetUp() override { setenv("ETC", (etc.path() + "/").c_str(), 1); }
    void TearDown() override { unsetenv("ETC"); }
    testsupport::ScratchDir etc;
};

struct ReadCase {
    const char* file;
    std::optional<bool> columns;
};

TEST_F(ViewOptions, ReadsOnlyTheNamedChoiceSpeltExactly) {
    const ReadCase cases[] = {
        {"columns on\n", true},
        {"columns off", false},
        {"threads on\ncolumns off\n", false},
        {"columnsx on\n", std::nullopt},
        {"xcolumns on\n", std::nullopt},
        {"columns maybe\n", std::nullopt},
        {"columns  on\n", std::nullopt},
        {"", std::nullopt},
    };
    EXPECT_EQ(viewOption("columns"), std::nullopt) << "no file: no choice";
    for (const ReadCase& c : cases) {
        etc.write("news.opt", c.file);
        EXPECT_EQ(viewOption("columns"), c.columns) << c.file;
    }
}

TEST_F(ViewOptions, SettingKeepsTheOtherLines) {
    ASSERT_TRUE(setViewOption("columns", true));
    EXPECT_EQ(etc.read("news.opt"), "columns on\n");
    etc.write("news.opt", "# mine\nthreads on");
    ASSERT_TRUE(setViewOption("columns", false));
    EXPECT_EQ(etc.read("news.opt"), "# mine\nthreads on\ncolumns off\n");
    ASSERT_TRUE(setViewOption("threads", false));
    EXPECT_EQ(etc.read("news.opt"), "# mine\nthreads off\ncolumns off\n");
    EXPECT_EQ(etc.list(), std::vector<std::string>{"news.opt"}) << "no temporary file left";
}

// The file beside it cannot be written (a directory stands in its way,
// which stops root too): false, and the file as it was.
TEST_F(ViewOptions, AFailedWriteSaysSoAndKeepsTheFile) {
    etc.write("news.opt", "columns on\n");
    ASSERT_EQ(mkdir(etc.file("news.opt.tmp").c_str(), 0700), 0);
    EXPECT_FALSE(setViewOption("columns", false));
    EXPECT_EQ(etc.read("news.opt"), "columns on\n");
    rmdir(etc.file("news.opt.tmp").c_str());
}

} // namespace
