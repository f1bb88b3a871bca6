// news.grp: parsing and formatting its lines, reading it into the table,
// writing it back atomically, and where it lives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>

#include "files/files.h"
#include "reader/reader.h"

namespace {

namespace fs = std::filesystem;
using Ranges = std::vector<ReadRange>;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

std::string makeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "velk-grp-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void resetTable() {
    subscriptions.slots.clear();
    subscriptions.surplusLines.clear();
}

// news.grp in a fresh ETC directory, with an empty table around each test.
class NewsGrpFile : public ::testing::Test {
  protected:
    void SetUp() override { resetTable(); }
    void TearDown() override {
        resetTable();
        fs::remove_all(dir);
    }
    std::string path(const char* name) const { return dir + "/" + name; }

    std::string dir = makeTempDir();
    ScopedEnv etc{"ETC", (dir + "/").c_str()};
};

struct ParseCase {
    const char* name;
    const char* line;
    const char* group;
    Ranges ranges;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseSubscriptionLine : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseSubscriptionLine, GivesNameAndRanges) {
    SubscriptionLine parsed = parseSubscriptionLine(GetParam().line);
    EXPECT_EQ(parsed.name, GetParam().group);
    EXPECT_EQ(parsed.ranges, GetParam().ranges);
}

INSTANTIATE_TEST_SUITE_P(
    NewsGrp, ParseSubscriptionLine,
    ::testing::Values(
        ParseCase{"LoneTrailingNumberIsDropped", "comp.lang.c 1 5 7", "comp.lang.c", {{1, 5}}},
        ParseCase{"TwoRanges", "comp.lang.c 1 5 7 9", "comp.lang.c", {{1, 5}, {7, 9}}},
        ParseCase{"NameAlone", "alt.test", "alt.test", {}},
        ParseCase{"NameAndNewline", "alt.test\n", "alt.test", {}},
        ParseCase{"CrLfLineEnd", "alt.test 1 3\r\n", "alt.test", {{1, 3}}},
        ParseCase{"LeadingBlanksStayInTheName", "  alt.test 2 4", "  alt.test", {{2, 4}}},
        ParseCase{"TabsSeparate", "alt.test\t1\t5", "alt.test", {{1, 5}}},
        ParseCase{"TrailingBlanks", "alt.test 1 5  ", "alt.test", {{1, 5}}},
        ParseCase{"TextAfterTheNameEndsTheRanges", "alt.test x 1 2", "alt.test", {}},
        ParseCase{"EmptyLine", "", "", {}},
        ParseCase{
            "NumbersBeyond32Bits", "g 2999999990 3000000001", "g", {{2999999990LL, 3000000001LL}}},
        ParseCase{"OverflowingPairIsDropped",
                  "g 1 5 7 99999999999999999999 20 30",
                  "g",
                  {{1, 5}, {20, 30}}},
        ParseCase{"NumberWithTextIsDropped", "g 12x 15 20 30", "g", {{20, 30}}},
        ParseCase{"SignedNumberIsDropped", "g -5 3 +7 9 20 30", "g", {{20, 30}}},
        ParseCase{
            "UnsortedAndOverlappingAreMerged", "g 20 30 1 4 5 9 25 40", "g", {{1, 9}, {20, 40}}},
        ParseCase{"LowAboveHighIsDropped", "g 9 1 3 4", "g", {{3, 4}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatSubscriptionLine, NameThenRanges) {
    Subscription s;
    s.name = "alt.test";
    EXPECT_EQ(formatSubscriptionLine(s.name, s.readRanges), "alt.test");
    s.readRanges = {{1, 5}, {7, 9}};
    EXPECT_EQ(formatSubscriptionLine(s.name, s.readRanges), "alt.test 1 5 7 9");
}

TEST_F(NewsGrpFile, MissingFileLeavesTheTableEmpty) {
    ASSERT_TRUE(loadSubscriptions());
    EXPECT_EQ(subscriptions.count(), 0);
}

TEST_F(NewsGrpFile, RoundTripKeepsNamesOrderAndRanges) {
    writeFile(path("news.grp"), "comp.lang.c 1 5\r\nalt.test\nmisc.misc 1 10 20 30\n");
    ASSERT_TRUE(loadSubscriptions());
    ASSERT_EQ(subscriptions.count(), 3);
    EXPECT_EQ(subscriptions.slots[0].name, "comp.lang.c");
    EXPECT_EQ(subscriptions.slots[1].name, "alt.test");
    EXPECT_EQ(subscriptions.slots[1].readRanges, Ranges{});

    markRead(0, 6);
    markRead(1, 3);
    markRead(2, 15);
    ASSERT_TRUE(saveSubscriptions());
    EXPECT_EQ(readFile(path("news.grp")),
              "comp.lang.c 1 6\nalt.test 3 3\nmisc.misc 1 10 15 15 20 30\n");
    EXPECT_FALSE(fs::exists(path("news.tmp")));

    resetTable();
    ASSERT_TRUE(loadSubscriptions());
    ASSERT_EQ(subscriptions.count(), 3);
    EXPECT_EQ(subscriptions.slots[0].name, "comp.lang.c");
    EXPECT_EQ(subscriptions.slots[0].readRanges, (Ranges{{1, 6}}));
    EXPECT_EQ(subscriptions.slots[1].name, "alt.test");
    EXPECT_EQ(subscriptions.slots[1].readRanges, (Ranges{{3, 3}}));
    EXPECT_EQ(subscriptions.slots[2].name, "misc.misc");
    EXPECT_EQ(subscriptions.slots[2].readRanges, (Ranges{{1, 10}, {15, 15}, {20, 30}}));
}

TEST_F(NewsGrpFile, NameOnlyLineIsWrittenBackAsTheName) {
    writeFile(path("news.grp"), "alt.test\n");
    ASSERT_TRUE(loadSubscriptions());
    ASSERT_TRUE(saveSubscriptions());
    EXPECT_EQ(readFile(path("news.grp")), "alt.test\n");
}

// An empty line must not become an empty slot: writing stops at the first
// empty name, which would lose every group after it.
TEST_F(NewsGrpFile, EmptyLinesAreSkippedAndLaterGroupsSurvive) {
    writeFile(path("news.grp"), "a.one 1 2\n\n\r\nb.two\n\nc.three 4 4\n");
    ASSERT_TRUE(loadSubscriptions());
    ASSERT_EQ(subscriptions.count(), 3);
    EXPECT_EQ(subscriptions.slots[1].name, "b.two");
    EXPECT_EQ(subscriptions.slots[2].name, "c.three");
    ASSERT_TRUE(saveSubscriptions());
    EXPECT_EQ(readFile(path("news.grp")), "a.one 1 2\nb.two\nc.three 4 4\n");
}

TEST_F(NewsGrpFile, LinesBeyondTheTableAreKeptUnchanged) {
    std::string text;
    for (int i = 0; i < maxSubscriptions + 5; ++i)
        text += "group." + std::to_string(i) + (i % 2 ? " 1 " + std::to_string(i) : "") + "\n";
    writeFile(path("news.grp"), text);

    testing::internal::CaptureStdout(); // the table-full notice
    EXPECT_TRUE(loadSubscriptions());
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(subscriptions.count(), maxSubscriptions);
    EXPECT_EQ(subscriptions.slots[maxSubscriptions - 1].name,
              "group." + std::to_string(maxSubscriptions - 1));
    EXPECT_EQ(subscriptions.surplusLines.size(), 5u);
    ASSERT_TRUE(saveSubscriptions());
    EXPECT_EQ(readFile(path("news.grp")), text);
}

// A line of many thousand characters (a group with many read ranges, as
// velk itself writes it) is read whole, and the lines after it too.
TEST_F(NewsGrpFile, OverlongLineIsReadWhole) {
    std::string big = "big.group";
    for (long n = 1; big.size() < 20000; n += 4)
        big += " " + std::to_string(n) + " " + std::to_string(n + 2);
    writeFile(path("news.grp"), big + "\nnext.group 1 2\n");
    ASSERT_TRUE(loadSubscriptions());
    int n = subscriptions.count();
    ASSERT_EQ(n, 2);
    EXPECT_EQ(subscriptions.slots[0].name, "big.group");
    EXPECT_EQ(subscriptions.slots[0].readRanges.front(), (ReadRange{1, 3}));
    EXPECT_EQ(
        formatSubscriptionLine(subscriptions.slots[0].name, subscriptions.slots[0].readRanges),
        big);
    EXPECT_EQ(subscriptions.slots[1].name, "next.group");
    EXPECT_EQ(subscriptions.slots[1].readRanges, (Ranges{{1, 2}}));
}

// A group listed twice keeps one slot, the first; the later lines' read
// ranges join it. Names differing in case are different groups.
TEST_F(NewsGrpFile, GroupListedTwiceKeepsOneSlotWithTheRangesMerged) {
    writeFile(path("news.grp"), "g 1 3\nh 1 1\ng 5 9 2 4\nG 7 7\ng 20 21\n");
    ASSERT_TRUE(loadSubscriptions());
    ASSERT_EQ(subscriptions.count(), 3);
    EXPECT_EQ(subscriptions.slots[0].name, "g");
    EXPECT_EQ(subscriptions.slots[0].readRanges, (Ranges{{1, 9}, {20, 21}}));
    EXPECT_EQ(subscriptions.slots[1].name, "h");
    EXPECT_EQ(subscriptions.slots[2].name, "G");
    EXPECT_EQ(subscriptions.slots[2].readRanges, (Ranges{{7, 7}}));
    ASSERT_TRUE(saveSubscriptions());
    EXPECT_EQ(readFile(path("news.grp")), "g 1 9 20 21\nh 1 1\nG 7 7\n");
}

// A full table still takes a repeated group's marks into its slot rather
// than keeping the line as one more beyond the table.
TEST_F(NewsGrpFile, RepeatedGroupAfterAFullTableJoinsItsSlot) {
    std::string text;
    for (int i = 0; i < maxSubscriptions; ++i)
        text += "group." + std::to_string(i) + "\n";
    writeFile(path("news.grp"), text + "group.7 4 6\nextra.group 1 2\n");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(loadSubscriptions());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(subscriptions.count(), maxSubscriptions);
    EXPECT_EQ(subscriptions.slots[7].readRanges, (Ranges{{4, 6}}));
    EXPECT_EQ(subscriptions.surplusLines, std::vector<std::string>{"extra.group 1 2"});
}

// news.grp that is no regular file is never read (a FIFO would block the
// start for good) and the start is refused: the file written at the end
// would replace it and lose the marks it stands for.
class NotARegularNewsGrp : public NewsGrpFile, public ::testing::WithParamInterface<const char*> {
  protected:
    void make(const std::string& kind) {
        std::string grp = path("news.grp");
        if (kind == "directory") fs::create_directory(grp);
        if (kind == "FIFO") {
            ASSERT_EQ(mkfifo(grp.c_str(), 0600), 0);
        }
        if (kind == "device") fs::create_symlink("/dev/null", grp);
    }
};

TEST_P(NotARegularNewsGrp, IsRefusedWithAMessageNamingIt) {
    make(GetParam());
    testing::internal::CaptureStdout();
    bool loaded = loadSubscriptions();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(loaded);
    EXPECT_NE(out.find(path("news.grp") + " is a " + GetParam()), std::string::npos) << out;
    EXPECT_EQ(subscriptions.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(NewsGrp, NotARegularNewsGrp,
                         ::testing::Values("directory", "FIFO", "device"));

// A link to a regular file is read as the file: dotfile managers make those.
TEST_F(NewsGrpFile, LinkToARegularFileIsRead) {
    writeFile(path("real.grp"), "alt.test 1 5\n");
    fs::create_symlink(path("real.grp"), path("news.grp"));
    ASSERT_TRUE(loadSubscriptions());
    ASSERT_EQ(subscriptions.count(), 1);
    EXPECT_EQ(subscriptions.slots[0].readRanges, (Ranges{{1, 5}}));
}

TEST_F(NewsGrpFile, FailedWriteLeavesNewsGrpAsItWas) {
    const std::string original = "alt.test 1 5\n";
    writeFile(path("news.grp"), original);
    ASSERT_TRUE(loadSubscriptions());
    markRead(0, 6);
    // news.tmp cannot be created as a file (permissions do not stop root).
    fs::create_directory(path("news.tmp"));
    EXPECT_FALSE(saveSubscriptions());
    EXPECT_EQ(readFile(path("news.grp")), original);
}

// The replacement itself fails: news.tmp must not be left behind.
TEST_F(NewsGrpFile, FailedRenameRemovesNewsTmp) {
    fs::create_directories(path("news.grp") + "/inside");
    EXPECT_FALSE(saveSubscriptions());
    EXPECT_FALSE(fs::exists(path("news.tmp")));
    EXPECT_TRUE(fs::is_directory(path("news.grp") + "/inside"));
}

TEST_F(NewsGrpFile, WriteIntoAMissingDirectoryFails) {
    ScopedEnv missing("ETC", (dir + "/absent/").c_str());
    writeFile(path("news.grp"), "alt.test\n");
    ASSERT_TRUE(loadSubscriptions()); // nothing there
    EXPECT_FALSE(saveSubscriptions());
}

TEST(EtcPath, FromEtc) {
    {
        ScopedEnv e("ETC", "/x/y;");
        EXPECT_EQ(etcPath("news.grp"), "/x/y/news.grp");
    }
    {
        ScopedEnv e("ETC", "/x/y/");
        EXPECT_EQ(etcPath("news.grp"), "/x/y/news.grp");
    }
    {
        ScopedEnv e("ETC", "/x/y");
        EXPECT_EQ(etcPath("news.grp"), "/x/y/news.grp");
    }
    {
        ScopedEnv e("ETC", "/x/y/;");
        EXPECT_EQ(etcPath("news.grp"), "/x/y/news.grp");
    }
}

TEST(EtcPath, WithoutEtcUsesAPrivateDirectoryUnderHome) {
    for (const char* etc : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(etc ? "ETC empty" : "ETC unset");
        std::string home = makeTempDir();
        ScopedEnv h("HOME", home.c_str());
        ScopedEnv e("ETC", etc);
        EXPECT_EQ(etcPath("news.grp"), home + "/.velk/news.grp");
        struct stat st {};
        ASSERT_EQ(stat((home + "/.velk").c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // A second call finds the directory in place.
        EXPECT_EQ(etcPath("news.tmp"), home + "/.velk/news.tmp");
        fs::remove_all(home);
    }
}

} // namespace
