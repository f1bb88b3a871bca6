// The groups an article goes to, asked of the server before the editor
// opens: the commands, the server's list and what velk makes of it.
#include <gtest/gtest.h>

#include "compose/private.h"
#include "support/fake_nntp.h"

using testsupport::FakeNntp;

namespace {

TEST(NewsgroupNames, SplitAtCommasAndBlanksEachOnce) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"g.one", {"g.one"}},
        {"g.one,g.two", {"g.one", "g.two"}},
        {" g.one , g.two,,g.one\t", {"g.one", "g.two"}},
        // A folded Newsgroups line comes unfolded with its blanks.
        {"g.one,\t g.two", {"g.one", "g.two"}},
        {"", {}},
        {" , ", {}},
    };
    for (const auto& [value, names] : cases)
        EXPECT_EQ(newsgroupNames(value), names) << value;
}

TEST(ActiveCommands, AskForEveryPlainNameWithinACommandLine) {
    EXPECT_EQ(activeCommands({"g.one", "g.two"}),
              std::vector<std::string>{"LIST ACTIVE g.one,g.two\r\n"});
    // Wildmat characters would ask for other groups than the one named.
    EXPECT_EQ(activeCommands({"g.*", "g.one", "g.[ab]", "a!b", "a\\b", "g?"}),
              std::vector<std::string>{"LIST ACTIVE g.one\r\n"});
    EXPECT_TRUE(activeCommands({"g.*"}).empty());

    // 40 groups of 20 characters are more than one line holds.
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i)
        many.push_back("group.number." + std::string(4, 'a' + i % 26) + std::to_string(i + 10));
    std::vector<std::string> commands = activeCommands(many);
    ASSERT_GT(commands.size(), 1u);
    std::string asked;
    for (const std::string& c : commands) {
        EXPECT_LE(c.size(), 512u);
        ASSERT_EQ(c.rfind("LIST ACTIVE ", 0), 0u) << c;
        ASSERT_EQ(c.substr(c.size() - 2), "\r\n");
        asked += (asked.empty() ? "" : ",") + c.substr(12, c.size() - 14);
    }
    EXPECT_EQ(newsgroupNames(asked), many) << "every group asked for once, in order";
    // A name longer than any command line is no group: not asked for.
    EXPECT_TRUE(activeCommands({std::string(600, 'g')}).empty());
}

// A block as it follows the 215 line: dot-stuffed, with its end line.
std::string activeBlock(const std::vector<std::string>& lines) {
    std::string b = FakeNntp::block("215", lines);
    return b.substr(b.find("\r\n") + 2);
}

TEST(TakeActiveLines, TheFourthWordOfEachLineIsTheStatus) {
    std::map<std::string, char> status;
    takeActiveLines(
        activeBlock({"g.open 0000000012 0000000001 y", "g.closed 12 1 n", "g.mod\t3\t1\tm",
                     "g.alias 3 1 =g.open", "g.short 3 1", ".dotted 1 1 x", ""}),
        status);
    const std::map<std::string, char> expected = {
        {"g.open", 'y'}, {"g.closed", 'n'}, {"g.mod", 'm'}, {"g.alias", '='}, {".dotted", 'x'}};
    EXPECT_EQ(status, expected);
}

TEST(PostingRefusal, NamesTheGroupAndWhyOrLetsThePostGoOn) {
    const std::map<std::string, char> status = {{"g.open", 'y'}, {"g.mod", 'm'},  {"g.closed", 'n'},
                                                {"g.none", 'x'}, {"g.junk", 'j'}, {"g.alias", '='}};
    const struct {
        std::vector<std::string> groups;
        std::string refusal;
    } cases[] = {
        {{"g.open"}, ""},
        // The moderator gets the article; the server says so after the text.
        {{"g.mod"}, ""},
        {{"g.junk"}, ""},
        {{"g.alias"}, ""},
        {{"g.closed"},
         "Posting to g.closed is not allowed: the news server takes no posts to it.\n"},
        {{"g.none"}, "Posting to g.none is not allowed: the news server takes no posts to it.\n"},
        // One closed group stops a crosspost: the server refuses it whole.
        {{"g.open", "g.closed"},
         "Posting to g.closed is not allowed: the news server takes no posts to it.\n"},
        {{"g.gone"}, "The news server does not carry g.gone: nothing can be posted there.\n"},
        {{"g.gone", "g.lost"},
         "The news server does not carry g.gone, g.lost: nothing can be posted to them.\n"},
        // The server files a crosspost in the groups it has.
        {{"g.gone", "g.open"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(postingRefusal(c.groups, status), c.refusal) << c.groups.front();
}

} // namespace
