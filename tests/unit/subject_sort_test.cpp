// The sort by subject, and the line an entry shows.
#include <gtest/gtest.h>

#include "console/console.h"
#include "screens/headers_state.h"

namespace {

// Each line "N subject", the number's separator "*" for a read one.
std::vector<std::string> sorted(std::vector<std::string> lines) {
    ArticleList list;
    for (auto& l : lines) {
        size_t sep = l.find_first_of(" *");
        list.add(std::stoll(l.substr(0, sep)), l.substr(sep + 1), l[sep] == '*');
    }
    sortBySubject(list);
    std::vector<std::string> out;
    for (size_t i = 0; i < list.size(); ++i)
        out.push_back(std::to_string(list[i].number) + (list[i].read ? "*" : " ") +
                      std::string(list.subject(list[i])));
    return out;
}

TEST(SortBySubject, EqualKeysKeepTheirOrder) {
    EXPECT_EQ(sorted({"1 Re: beta", "2 Alpha", "3 beta", "4 re:ALPHA"}),
              (std::vector<std::string>{"2 Alpha", "4 re:ALPHA", "1 Re: beta", "3 beta"}));
}

// Replies sort with their subject whatever prefix their software put in
// front: the same prefixes as threads join by.
TEST(SortBySubject, EveryKindOfReplyPrefixIsAside) {
    EXPECT_EQ(sorted({"1 Re: Re: beta", "2 AW: alpha", "3 beta", "4 Re[2]: Alpha", "5 Reply"}),
              (std::vector<std::string>{"2 AW: alpha", "4 Re[2]: Alpha", "1 Re: Re: beta", "3 beta",
                                        "5 Reply"}));
}

TEST(SortBySubject, ReadEntriesSortLikeUnreadOnes) {
    EXPECT_EQ(sorted({"1*zeta", "2 alpha", "3*Alpha", "4 Zeta"}),
              (std::vector<std::string>{"2 alpha", "3*Alpha", "1*zeta", "4 Zeta"}));
}

TEST(SortBySubject, ShorterKeyThatBeginsTheOtherSortsFirstAndEmptyKeysLead) {
    EXPECT_EQ(sorted({"1 Hello world", "2 Hello", "3 ", "4 hello"}),
              (std::vector<std::string>{"3 ", "2 Hello", "4 hello", "1 Hello world"}));
}

// The whole subject counts, not the 79 columns a line shows.
TEST(SortBySubject, SubjectsAlikeInTheirFirst79ColumnsSortByTheRest) {
    std::string common(90, 'x');
    EXPECT_EQ(sorted({"1 " + common + "b", "2 " + common + "a"}),
              (std::vector<std::string>{"2 " + common + "a", "1 " + common + "b"}));
}

// A reply that reached the server before the article it answers (or
// whose subject sorts before it) still comes right after that article.
TEST(SortBySubject, RepliesFollowTheArticleTheyAnswer) {
    ArticleList list;
    auto add = [&list](ArticleNumber n, const char* subject, const char* id, const char* refs) {
        Overview o;
        o.number = n;
        o.subject = subject;
        o.messageId = id;
        o.references = refs;
        list.add(o, false);
    };
    add(1, "Re: beta", "<r1@x>", "<b3@x>");
    add(2, "Alpha", "<a2@x>", "");
    add(3, "beta", "<b3@x>", "");
    add(4, "Aardvarks (was: beta)", "<r4@x>", "<b3@x> <r1@x>");
    add(5, "Re: beta", "<r5@x>", "<gone@x>");
    sortBySubject(list);
    std::vector<ArticleNumber> order;
    for (size_t i = 0; i < list.size(); ++i)
        order.push_back(list[i].number);
    EXPECT_EQ(order, (std::vector<ArticleNumber>{2, 3, 1, 4, 5}));
}

TEST(SortBySubject, OneEntryAndNoneStayAsTheyAre) {
    EXPECT_EQ(sorted({"7 only"}), std::vector<std::string>{"7 only"});
    EXPECT_TRUE(sorted({}).empty());
}

TEST(EntryLine, NumberMarkAndSubjectCutAColumnShortOfTheClassicWidth) {
    ArticleList list;
    list.add(42, "Hello", false);
    list.add(43, "Grüße " + std::string(100, 'y'), true);
    EXPECT_EQ(entryLine(list, list[0]), "42 Hello");
    std::string cut = entryLine(list, list[1]);
    EXPECT_EQ(cut.substr(0, 2 + 1), "43\xFE");
    EXPECT_EQ(displayWidth(cut), 79);
}

} // namespace
