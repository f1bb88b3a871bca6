// Article numbers, parsed strictly: anything but a plain decimal number
// that fits is refused, never read as another number.
#include <gtest/gtest.h>

#include <optional>

#include "nntp/nntp.h"

namespace {

struct NumberCase {
    const char* text;
    std::optional<ArticleNumber> value;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.text));
}

class ParseArticleNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseArticleNumber, AcceptsOnlyPlainDecimalNumbersThatFit) {
    ArticleNumber n = -7;
    bool ok = parseArticleNumber(GetParam().text, n);
    EXPECT_EQ(ok, GetParam().value.has_value());
    // A refused text leaves the number as it was.
    EXPECT_EQ(n, GetParam().value.value_or(-7));
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, ParseArticleNumber,
    ::testing::Values(NumberCase{"0", 0}, NumberCase{"1", 1}, NumberCase{"007", 7},
                      NumberCase{"2147483648", 2147483648LL},
                      NumberCase{"3000000001", 3000000001LL},
                      NumberCase{"9223372036854775807", 9223372036854775807LL},
                      NumberCase{"9223372036854775808", std::nullopt},
                      NumberCase{"99999999999999999999999", std::nullopt},
                      NumberCase{"", std::nullopt}, NumberCase{"-1", std::nullopt},
                      NumberCase{"+1", std::nullopt}, NumberCase{" 1", std::nullopt},
                      NumberCase{"1 ", std::nullopt}, NumberCase{"12x", std::nullopt},
                      NumberCase{"0x10", std::nullopt}, NumberCase{"1e3", std::nullopt},
                      NumberCase{"1\r", std::nullopt},
                      NumberCase{"\xd9\xa1", std::nullopt})); // ARABIC-INDIC DIGIT ONE

} // namespace
