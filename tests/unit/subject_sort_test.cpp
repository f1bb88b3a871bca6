// The subject key and the sort by it.
#include <gtest/gtest.h>

#include "screens/headers_state.h"

namespace {

struct KeyCase {
    const char* line;
    bool hasSubject;
    const char* key;
};

class SubjectKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SubjectKeyTest, SkipsNumberSeparatorOneReAndBlanks) {
    std::string_view key;
    EXPECT_EQ(subjectKey(GetParam().line, key), GetParam().hasSubject);
    if (GetParam().hasSubject) {
        EXPECT_EQ(key, GetParam().key);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, SubjectKeyTest,
                         ::testing::Values(KeyCase{"12 Hello", true, "Hello"},
                                           KeyCase{"12 Re: Hello", true, "Hello"},
                                           KeyCase{"12 rE:Hello", true, "Hello"},
                                           KeyCase{"12 Re: Re: Hello", true, "Re: Hello"},
                                           KeyCase{"12\xFERe:   x", true, "x"},
                                           KeyCase{"12 ", true, ""}, KeyCase{"12 Re:", true, ""},
                                           KeyCase{"12", false, ""},
                                           KeyCase{"12 Reply", true, "Reply"}));

std::vector<std::string> sorted(std::vector<std::string> lines) {
    HeaderList list;
    for (auto& l : lines)
        list.push_back({l});
    std::vector<const HeaderEntry*> before;
    for (auto& e : list)
        before.push_back(&e);
    sortBySubject(list);
    std::vector<std::string> out;
    for (auto& e : list)
        out.push_back(e.text);
    // Relinked, not copied: every node is one of the nodes from before.
    for (auto& e : list)
        EXPECT_NE(std::find(before.begin(), before.end(), &e), before.end());
    return out;
}

TEST(SortBySubject, EqualKeysKeepTheirOrder) {
    EXPECT_EQ(sorted({"1 Re: beta", "2 Alpha", "3 beta", "4 re:ALPHA"}),
              (std::vector<std::string>{"2 Alpha", "4 re:ALPHA", "1 Re: beta", "3 beta"}));
}

TEST(SortBySubject, ReadEntriesSortLikeUnreadOnes) {
    EXPECT_EQ(sorted({"1\xFEzeta", "2 alpha",
                      "3\xFE"
                      "Alpha",
                      "4 Zeta"}),
              (std::vector<std::string>{"2 alpha",
                                        "3\xFE"
                                        "Alpha",
                                        "1\xFEzeta", "4 Zeta"}));
}

TEST(SortBySubject, ShorterKeyThatBeginsTheOtherSortsFirstAndEmptyKeysLead) {
    EXPECT_EQ(sorted({"1 Hello world", "2 Hello", "3 ", "4 hello"}),
              (std::vector<std::string>{"3 ", "2 Hello", "4 hello", "1 Hello world"}));
}

TEST(SortBySubject, OneEntryAndNoneStayAsTheyAre) {
    EXPECT_EQ(sorted({"7 only"}), std::vector<std::string>{"7 only"});
    EXPECT_TRUE(sorted({}).empty());
}

} // namespace
