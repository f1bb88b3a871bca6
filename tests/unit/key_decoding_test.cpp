// Terminal input bytes to keys of the PC key table.
#include <gtest/gtest.h>

#include "console/console.h"

namespace {

struct KeyCase {
    const char* name;
    std::string_view input;
    unsigned char ch;
    unsigned char scan;
    size_t used;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DecodeKey, Gives) {
    const KeyCase& c = GetParam();
    // The whole sequence is there: waiting for more must not change it.
    for (bool moreMayCome : {false, true}) {
        Key k;
        EXPECT_EQ(decodeKey(c.input, moreMayCome, k), c.used) << "moreMayCome " << moreMayCome;
        EXPECT_EQ(k.ch, c.ch);
        EXPECT_EQ(k.scan, c.scan);
    }
}

constexpr KeyCase scanKey(const char* name, std::string_view input, unsigned char scan) {
    return {name, input, 0, scan, input.size()};
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DecodeKey,
    ::testing::Values(
        scanKey("F1", "\x1bOP", keys::f1), scanKey("F2", "\x1bOQ", keys::f2),
        scanKey("F3", "\x1bOR", keys::f3), scanKey("F4", "\x1bOS", keys::f4),
        scanKey("F1Vt", "\x1b[11~", keys::f1), scanKey("F5", "\x1b[15~", keys::f5),
        scanKey("F6", "\x1b[17~", keys::f6), scanKey("F7", "\x1b[18~", keys::f7),
        scanKey("F8", "\x1b[19~", keys::f8), scanKey("F9", "\x1b[20~", keys::f9),
        scanKey("F10", "\x1b[21~", keys::f10), scanKey("ShiftF1", "\x1b[1;2P", keys::shiftF1),
        scanKey("ShiftF2", "\x1b[1;2Q", keys::shiftF2),
        scanKey("ShiftF7", "\x1b[18;2~", keys::shiftF7),
        scanKey("ShiftF8", "\x1b[19;2~", keys::shiftF8),
        scanKey("ShiftF9", "\x1b[20;2~", keys::shiftF9),
        scanKey("ShiftF10", "\x1b[21;2~", keys::shiftF10), scanKey("HomeCsi", "\x1b[H", keys::home),
        scanKey("HomeSs3", "\x1bOH", keys::home), scanKey("HomeVt", "\x1b[1~", keys::home),
        scanKey("EndCsi", "\x1b[F", keys::end), scanKey("EndSs3", "\x1bOF", keys::end),
        scanKey("EndVt", "\x1b[4~", keys::end), scanKey("PgUp", "\x1b[5~", keys::pgUp),
        scanKey("PgDn", "\x1b[6~", keys::pgDn), scanKey("Del", "\x1b[3~", keys::del),
        scanKey("UpCsi", "\x1b[A", keys::up), scanKey("UpSs3", "\x1bOA", keys::up),
        scanKey("DownCsi", "\x1b[B", keys::down), scanKey("DownSs3", "\x1bOB", keys::down),
        scanKey("AltS", "\x1bs", keys::altS), scanKey("AltR", "\x1br", keys::altR),
        scanKey("AltShiftS", "\x1bS", keys::altS),
        scanKey("UnknownCsiIsDroppedWhole", "\x1b[99~", 0xFF),
        scanKey("LeftClick", "\x1b[<0;12;5M", keys::leftClick),
        scanKey("RightClick", "\x1b[<2;1;200M", keys::rightClick),
        scanKey("WheelUp", "\x1b[<64;3;3M", keys::up),
        scanKey("WheelDown", "\x1b[<65;3;3M", keys::down),
        scanKey("ReleaseIsNoKey", "\x1b[<0;12;5m", 0xFF),
        scanKey("MiddleClickIsNoKey", "\x1b[<1;12;5M", 0xFF),
        scanKey("GarbledMouseReportIsDroppedWhole", "\x1b[<x;yM", 0xFF),
        scanKey("UnknownSs3IsDroppedWhole", "\x1bOz", 0xFF),
        KeyCase{"EnterCr", "\r", keys::enter, 0, 1}, KeyCase{"EnterLf", "\n", keys::enter, 0, 1},
        KeyCase{"Backspace", "\x7f", keys::backspace, 0, 1}, KeyCase{"Letter", "Q", 'Q', 0, 1},
        KeyCase{"Space", " ", keys::space, 0, 1},
        KeyCase{"NulIsNoKey", std::string_view("\0", 1), 0, 0xFF, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Keys, LoneEscWaitsOnlyWhileMoreMayCome) {
    Key k;
    EXPECT_EQ(decodeKey("\x1b", true, k), 0u);
    EXPECT_EQ(decodeKey("\x1b", false, k), 1u);
    EXPECT_TRUE(k.is(keys::esc));
}

TEST(Keys, TwoQuickEscsAreTwoKeys) {
    Key k;
    std::string_view in = "\x1b\x1b\x1bOP";
    EXPECT_EQ(decodeKey(in, false, k), 1u);
    EXPECT_TRUE(k.is(keys::esc));
    in.remove_prefix(1);
    EXPECT_EQ(decodeKey(in, false, k), 1u);
    EXPECT_TRUE(k.is(keys::esc));
    in.remove_prefix(1);
    EXPECT_EQ(decodeKey(in, false, k), 3u);
    EXPECT_TRUE(k.isScan(keys::f1));
}

TEST(Keys, PartialSequenceWaits) {
    Key k;
    for (const char* partial : {"\x1b[", "\x1b[1", "\x1b[1;2", "\x1bO", "\x1b[18;"}) {
        SCOPED_TRACE(partial);
        EXPECT_EQ(decodeKey(partial, true, k), 0u);
        // Nothing more came: the Esc is taken as a key of its own.
        EXPECT_EQ(decodeKey(partial, false, k), 1u);
        EXPECT_TRUE(k.is(keys::esc));
    }
}

TEST(Keys, UnknownPartialCsiWaitsThenIsDropped) {
    Key k;
    EXPECT_EQ(decodeKey("\x1b[99", true, k), 0u);
    EXPECT_EQ(decodeKey("\x1b[99", false, k), 4u);
    EXPECT_TRUE(k.isScan(0xFF));
}

TEST(Keys, TwoKeysInOneBufferDecodeInTurn) {
    std::string_view in = "\x1b[6~q\x1bOP\r";
    std::vector<Key> got;
    while (!in.empty()) {
        Key k;
        size_t used = decodeKey(in, false, k);
        ASSERT_GT(used, 0u);
        got.push_back(k);
        in.remove_prefix(used);
    }
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(got[0].isScan(keys::pgDn));
    EXPECT_TRUE(got[1].is('q'));
    EXPECT_TRUE(got[2].isScan(keys::f1));
    EXPECT_TRUE(got[3].is(keys::enter));
}

// 'Q' and PgDn share the number 0x51: one is a character, the other a scan
// code, and a screen testing for one must not act on the other.
TEST(Keys, CharacterAndScanCodeOfTheSameValueStayApart) {
    Key q, pgDn;
    decodeKey("Q", false, q);
    decodeKey("\x1b[6~", false, pgDn);
    ASSERT_EQ('Q', keys::pgDn);
    EXPECT_TRUE(q.is('Q'));
    EXPECT_FALSE(q.isScan(keys::pgDn));
    EXPECT_TRUE(pgDn.isScan(keys::pgDn));
    EXPECT_FALSE(pgDn.is('Q'));
}

TEST(Keys, UnknownSequenceIsNoKeyAScreenActsOn) {
    Key k;
    decodeKey("\x1b[99~", false, k);
    EXPECT_TRUE(k.extended());
    for (unsigned char scan : {keys::f1, keys::f10, keys::up, keys::down, keys::pgUp, keys::pgDn,
                               keys::home, keys::end, keys::del, keys::altS, keys::altR})
        EXPECT_FALSE(k.isScan(scan));
    EXPECT_FALSE(k.is(keys::esc));
}

} // namespace

TEST(DecodeMouse, ClickGivesItsScreenRowAndWaitsForAWholeReport) {
    Key k;
    EXPECT_EQ(decodeKey("\x1b[<0;12;", true, k), 0u) << "the report is not complete yet";
    EXPECT_EQ(decodeKey("\x1b[<0;12;7M", true, k), 10u);
    EXPECT_EQ(k.scan, keys::leftClick);
    EXPECT_EQ(k.row, 6) << "rows count from 0 on the screen";
}
