// VELKCOLORS: five hexadecimal attributes, or a warning and no change.
#include <gtest/gtest.h>

#include <array>

#include "console/console.h"

namespace {

// Runs parseColors over a table of setting texts and compares the returned changed flag, warning
// and five attribute bytes with the row. A row that expects no change ends after the flag and the
// warning, so its attributes are not compared.
struct ColorCase {
    const char* name;
    const char* value;
    bool changed;
    std::array<unsigned char, 5> attributes;
    const char* warning;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ColorCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseColors : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ParseColors, Gives) {
    const ColorCase& c = GetParam();
    ColorSetting s = parseColors(c.value);
    EXPECT_EQ(s.changed, c.changed);
    EXPECT_EQ(s.warning, c.warning);
    if (!c.changed) return;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.attributes[i], c.attributes[static_cast<size_t>(i)]) << "attribute " << i;
}

// Four codes, an empty value and unreadable text all get this one message, while an unset
// variable, passed as nullptr, gets no warning.
constexpr const char* missing = "warning: missing colors in VELKCOLORS.\n";

// Codes are read as hex and cut to eight bits: 100 is 0x100, is accepted and becomes 0x00. A plain
// 0 refuses the whole setting, and the warning echoes the codes in decimal, so 75 17 0 74 39 comes
// back as 117 23 0 116 57.
INSTANTIATE_TEST_SUITE_P(
    Colors, ParseColors,
    ::testing::Values(
        ColorCase{"Unset", nullptr, false, {}, ""},
        ColorCase{"FiveCodes", "71 1f 4e 70 3f", true, {0x71, 0x1F, 0x4E, 0x70, 0x3F}, ""},
        ColorCase{
            "UpperCaseAndPrefix", "0x71 1F 4E 70 3F", true, {0x71, 0x1F, 0x4E, 0x70, 0x3F}, ""},
        ColorCase{"OverlongCodeKeepsItsLowByte",
                  "100 17 43 74 39",
                  true,
                  {0x00, 0x17, 0x43, 0x74, 0x39},
                  ""},
        ColorCase{"FourCodes", "71 1f 4e 70", false, {}, missing},
        ColorCase{"Empty", "", false, {}, missing}, ColorCase{"Garbage", "zz", false, {}, missing},
        ColorCase{"GarbageInTheMiddle", "71 1f zz 70 3f", false, {}, missing},
        ColorCase{"ZeroCode",
                  "75 17 0 74 39",
                  false,
                  {},
                  "warning: color code error in VELKCOLORS.\n"
                  "         117 23 0 116 57\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
