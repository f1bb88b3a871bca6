// The catalogue's files: news.all records written, extended and read back
// (whole, cut short or damaged), news.tim stamped in UTC, and the table
// refusing a subscription beyond its capacity.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/catalogue.h"
#include "reader/reader.h"

// Failures show the rows.
static void PrintTo(const CatalogueRows& rows, std::ostream* out) {
    for (int i = 0; i < rows.count(); ++i)
        *out << (i ? ", \"" : "\"") << rows[i] << '"';
}

namespace {

namespace fs = std::filesystem;
using Rows = CatalogueRows;

// A fresh ETC directory for each test.
class CatalogueFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velk-catalogue-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        if (const char* old = getenv("ETC")) oldEtc = old;
        setenv("ETC", dir.c_str(), 1);
    }
    void TearDown() override {
        if (oldEtc.empty())
            unsetenv("ETC");
        else
            setenv("ETC", oldEtc.c_str(), 1);
        fs::remove_all(dir);
    }
    std::string path(const char* name) const { return dir + "/" + name; }
    void write(const char* name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read(const char* name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir, oldEtc;
};

// Rows of many lengths, so that records straddle the 32000-byte blocks.
Rows variedRows(int count) {
    Rows rows;
    for (int i = 0; i < count; ++i) {
        std::string name = "group." + std::to_string(i) + ".";
        name.resize(10 + static_cast<size_t>(i * 37 % 240), 'x');
        rows.add(" " + name);
    }
    return rows;
}

TEST_F(CatalogueFiles, NewsAllReadsBackWhatWasWrittenAcrossBlockBoundaries) {
    Rows rows = variedRows(3000);
    ASSERT_TRUE(writeNewsAll(rows));
    std::string bytes = read("news.all");
    EXPECT_GT(bytes.size(), 3 * 32000u);
    std::string first = static_cast<char>(rows[0].size() + 1) + std::string(rows[0]) + '\0';
    EXPECT_EQ(bytes.substr(0, first.size()), first);
    EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 0xFF);
    EXPECT_EQ(readNewsAll(), rows);
}

TEST_F(CatalogueFiles, NewsAllLeavesOutRowsTooLongForTheLengthByte) {
    std::string longest = " " + std::string(252, 'a'), tooLong = " " + std::string(253, 'b');
    Rows rows = {longest, tooLong, " c"};
    ASSERT_TRUE(writeNewsAll(rows));
    Rows expected = {longest, " c"};
    EXPECT_EQ(readNewsAll(), expected);
}

TEST_F(CatalogueFiles, NewsAllGivesAtMostTheLimit) {
    ASSERT_TRUE(writeNewsAll(variedRows(20000)));
    auto rows = readNewsAll();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->count(), 15999);
    EXPECT_EQ((*rows)[15998], variedRows(15999)[15998]);
}

TEST_F(CatalogueFiles, NewsAllCutShortOrDamagedCountsAsMissing) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"an empty file", ""},
        {"no end mark", std::string("\x03 a\0", 4)},
        {"cut in the middle of a record", std::string("\x03 a\0\x05 bc", 8)},
        {"a length byte running past the end", std::string("\x03 a\0\x40 b\0\xFF", 9)},
        {"a length without a row", std::string("\x01\0\xFF", 3)},
        {"a record without its terminating 0", std::string("\x03 ab\xFF", 5)},
        {"a row without the mark column", std::string("\x03xa\0\xFF", 5)},
        {"a control byte in a name", std::string("\x04 a\nb\0\xFF", 7)},
        {"a length of zero", std::string("\x03 a\0\x00\xFF", 6)},
    };
    for (const Case& c : cases) {
        write("news.all", c.bytes);
        EXPECT_EQ(readNewsAll(), std::nullopt) << c.what;
    }
    write("news.all", std::string("\x03 a\0\xFF trailing bytes", 20));
    EXPECT_EQ(readNewsAll(), (Rows{" a"})) << "bytes after the end mark are not looked at";
    write("news.all", "\xFF");
    EXPECT_EQ(readNewsAll(), Rows{});
    fs::remove(path("news.all"));
    EXPECT_EQ(readNewsAll(), std::nullopt);
}

TEST_F(CatalogueFiles, AppendingExtendsOnlyAWholeNewsAll) {
    EXPECT_FALSE(appendToNewsAll({" new.group"}));
    EXPECT_FALSE(fs::exists(path("news.all"))) << "appending creates nothing";

    ASSERT_TRUE(writeNewsAll({" a"}));
    ASSERT_TRUE(appendToNewsAll({" b", " c"}));
    ASSERT_TRUE(appendToNewsAll({" d"}));
    EXPECT_EQ(readNewsAll(), (Rows{" a", " b", " c", " d"}));

    std::string cut("\x03 a\0\x03 b", 7);
    write("news.all", cut);
    EXPECT_FALSE(appendToNewsAll({" c"}));
    EXPECT_EQ(read("news.all"), cut) << "a file without its end mark is not written over";
}

TEST_F(CatalogueFiles, StampingWritesTheUtcTimeAndGivesThePreviousOne) {
    setenv("TZ", "EST5EDT", 1);
    tzset();
    const std::time_t feb3 = 981173106; // 2001-02-03 04:05:06 UTC
    EXPECT_EQ(stampCheckTime(feb3), std::nullopt) << "no news.tim: first use";
    EXPECT_EQ(read("news.tim"), "010203 040506");
    EXPECT_EQ(stampCheckTime(feb3 + 86400 + 3600), "010203 040506");
    EXPECT_EQ(read("news.tim"), "010204 050506");
    unsetenv("TZ");
    tzset();
}

TEST_F(CatalogueFiles, ANewsTimWithoutATimeCountsAsFirstUse) {
    for (const char* text : {"", "garbage", "0102030 40506", "010203 04050x"}) {
        write("news.tim", text);
        EXPECT_EQ(stampCheckTime(981173106), std::nullopt) << '"' << text << '"';
        EXPECT_EQ(read("news.tim"), "010203 040506");
    }
    write("news.tim", "991231 235959\nmore lines\n");
    EXPECT_EQ(stampCheckTime(981173106), "991231 235959") << "the first line is the time";
}

TEST(Subscribing, AppendsAtTheEndUntilTheTableIsFull) {
    subscriptions.slots.clear();
    for (int i = 0; i < maxSubscriptions - 1; ++i)
        subscriptions.slots.push_back({"group." + std::to_string(i), {}, {}, true});
    bool added = false;
    EXPECT_EQ(subscribe("last.group", &added), maxSubscriptions - 1);
    EXPECT_TRUE(added);
    EXPECT_EQ(subscriptions[maxSubscriptions - 1].name, "last.group");
    EXPECT_FALSE(isLoaded(maxSubscriptions - 1)) << "a new slot waits for its group's list";
    EXPECT_EQ(subscribe("one.too.many"), -1);
    EXPECT_EQ(subscriptions.count(), maxSubscriptions);
    subscriptions.slots.clear();
}

// A group subscribed already keeps its one slot, from whichever list the
// user picks it again.
TEST(Subscribing, AGroupSubscribedAlreadyKeepsItsSlot) {
    subscriptions.slots.clear();
    subscriptions.slots.push_back({"a.one", {{1, 5}}, {}, true});
    subscriptions.slots.push_back({"b.two", {}, {}, true});
    bool added = true;
    EXPECT_EQ(subscribe("b.two", &added), 1);
    EXPECT_FALSE(added);
    EXPECT_EQ(subscribe("a.one"), 0);
    EXPECT_EQ(subscriptions.count(), 2);
    EXPECT_EQ(subscriptions[0].readRanges, (std::vector<ReadRange>{{1, 5}}));
    EXPECT_EQ(subscribe("A.one"), 2) << "group names are case-sensitive";
    subscriptions.slots.clear();
}

} // namespace

namespace {

// A name from LIST is shown, sent in commands and kept in news.grp: no
// byte in it may steer the terminal, C1 controls and broken UTF-8 included.
TEST(GroupNames, OnlyNamesThatShowAsTheyAre) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {{"comp.lang.c", true},
                 {"de.alt.grüße", true},
                 {"", false},
                 {"a b", false},
                 {"a\tb", false},
                 {"a\x1b]0;x\x07", false},
                 {"a\x7f", false},
                 {"a\xc2\x9b", false},
                 {"a\x9b", false},
                 {"a\xc2\xa0"
                  "b",
                  true}};
    for (const Case& c : cases)
        EXPECT_EQ(isGroupName(c.name), c.valid) << c.name;
}

} // namespace
