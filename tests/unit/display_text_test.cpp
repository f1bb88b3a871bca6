// What may reach the screen from server text: UTF-8 as such, control and
// invalid bytes as visible substitutes, cut by display columns.
#include <gtest/gtest.h>

#include <clocale>

#include "console/console.h"

namespace {

// displayText decides once whether the locale is UTF-8, so the locale must
// be set before any test calls it.
class Utf8Locale : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr); }
};
const auto* const locale = ::testing::AddGlobalTestEnvironment(new Utf8Locale);

struct TextCase {
    const char* name;
    std::string_view bytes;
    int columns;
    std::wstring shown;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class DisplayText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DisplayText, Shows) {
    EXPECT_EQ(displayText(GetParam().bytes, GetParam().columns), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Console, DisplayText,
    ::testing::Values(
        TextCase{"Ascii", "Hello, world!", 80, L"Hello, world!"},
        TextCase{"Utf8", "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80", 80,
                 L"h\u00E9llo \u20AC \U0001F600"},
        TextCase{"Esc", "a\x1b[2Jb", 80, L"a\u241B[2Jb"},
        TextCase{"OtherControls", std::string_view("\x01\t\r\n\0", 5), 80,
                 L"\u2401\u2409\u240D\u240A\u2400"},
        TextCase{"Del", "\x7f", 80, L"\u2421"},
        TextCase{"ReadMark", "12\xFEsubject", 80, L"12\u25A0subject"},
        TextCase{"RuleCharacter", "\xCD\xCD", 80, L"\u2550\u2550"},
        TextCase{"InvalidByte",
                 "a\xFF"
                 "b",
                 80, L"a\uFFFDb"},
        TextCase{"TruncatedSequence", "a\xE2\x82", 80, L"a\uFFFD\uFFFD"},
        TextCase{"Overlong", "\xC0\xAF", 80, L"\uFFFD\uFFFD"},
        TextCase{"Surrogate", "\xED\xA0\x80", 80, L"\uFFFD\uFFFD\uFFFD"},
        TextCase{"C1Control", "\xC2\x85", 80, L"\uFFFD"},
        TextCase{"CutAtColumns", "abcdef", 3, L"abc"}, TextCase{"ZeroColumns", "abc", 0, L""},
        TextCase{"MultibyteIsOneColumn", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, L"\u00E9\u00E9"},
        TextCase{"WideCountsTwo", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 5, L"\u65E5\u672C"},
        TextCase{"WideNeverHalfShown", "a\xE6\x97\xA5", 2, L"a"},
        TextCase{"WideFitsExactly",
                 "a\xE6\x97\xA5"
                 "b",
                 3, L"a\u65E5"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the bytes, no control character reaches the terminal.
TEST(DisplayTextControls, NoByteValueComesOutAsAControl) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        std::wstring shown = displayText(std::string_view(&c, 1), 80);
        ASSERT_EQ(shown.size(), 1u) << "byte " << b;
        wchar_t w = shown[0];
        EXPECT_FALSE(w < 0x20 || w == 0x7F || (w >= 0x80 && w < 0xA0)) << "byte " << b;
        EXPECT_EQ(wcwidth(w), 1) << "byte " << b;
    }
}

} // namespace
