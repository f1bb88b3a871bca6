// The command line: server, -p file, -n and -s, the server from the
// environment, and --help and --version.
#include <curses.h>
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/opensslv.h>

#include <vector>

#include "app/command_line.h"

namespace {

// Drives parseCommandLine with two tables, one for the host, the short options and the server from
// the environment, the other for the long options. Both tests build an argument array as main
// receives it, program name first and null pointer last, and compare the result with the row. Two
// further tests check the version text against the libraries' own version strings and the help
// text against the usage text.
struct ArgsCase {
    const char* name;
    std::vector<const char*> args; // after the program name
    const char* envServer;
    bool usage;
    const char* server;
    // These defaults let a row stop after server. Aggregate initialisation goes in order, so a row
    // that sets a counter must also write out the post file before it, as in "h", "", 1, 1.
    const char* postFile = "";
    int skipNewGroupCheck = 0;
    int startInSubscriptions = 0;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ArgsCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseCommandLine : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ParseCommandLine, Gives) {
    const ArgsCase& c = GetParam();
    std::vector<const char*> argv = {"velk"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(nullptr);
    // The closing nullptr is left out of the count, as in argc: for {"h", "-p"} the array has four
    // elements and the count is 3.
    CommandLine cl = parseCommandLine(static_cast<int>(argv.size() - 1), argv.data(), c.envServer);
    EXPECT_EQ(cl.usage, c.usage);
    // After a usage error the remaining fields are not compared, so the server in such a row is
    // only a filler.
    if (c.usage) return;
    EXPECT_EQ(cl.serverHost, c.server);
    EXPECT_EQ(cl.postFile, c.postFile);
    // The post flag has to agree with the file name: rows without -p leave postFile empty and so
    // require post to be false.
    EXPECT_EQ(cl.post, *c.postFile != '\0');
    EXPECT_EQ(cl.skipNewGroupCheck, c.skipNewGroupCheck);
    EXPECT_EQ(cl.startInSubscriptions, c.startInSubscriptions);
}

// Options are counted, so -s -s gives 2, and -nfoo counts as -n. The word after -p is its file,
// which is why {"-p", "file"} still takes the host from the environment. A second host is a usage
// error even when the environment names a server.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ParseCommandLine,
    ::testing::Values(
        ArgsCase{"NoArgsWithEnvServer", {}, "env.host", false, "env.host"},
        ArgsCase{"NoArgsWithoutEnvServer", {}, nullptr, true, ""},
        ArgsCase{"NoArgsWithEmptyEnvServer", {}, "", true, ""},
        ArgsCase{"HostArgument", {"news.host"}, nullptr, false, "news.host"},
        ArgsCase{"HostArgumentBeatsEnvServer", {"news.host"}, "env.host", false, "news.host"},
        ArgsCase{"TwoHosts", {"a.host", "b.host"}, nullptr, true, ""},
        ArgsCase{"TwoHostsWithEnvServer", {"a.host", "b.host"}, "env.host", true, ""},
        ArgsCase{"PostFileLastWithoutName", {"h", "-p"}, nullptr, true, ""},
        ArgsCase{"PostFile", {"h", "-p", "art.txt"}, nullptr, false, "h", "art.txt"},
        ArgsCase{"LastPostFileWins", {"h", "-p", "a", "-p", "b"}, nullptr, false, "h", "b"},
        ArgsCase{"PostFileIsNotTheHost", {"-p", "file"}, "env.host", false, "env.host", "file"},
        ArgsCase{"OptionsBeforeTheHost", {"-n", "-s", "h"}, nullptr, false, "h", "", 1, 1},
        ArgsCase{"LettersAfterTheOptionCount", {"h", "-nfoo"}, nullptr, false, "h", "", 1},
        ArgsCase{"RepeatedOptionsCount", {"h", "-s", "-s", "-n"}, nullptr, false, "h", "", 1, 2},
        ArgsCase{"UnknownOptionsIgnored", {"h", "-x", "-"}, nullptr, false, "h"},
        ArgsCase{"UnknownOptionDoesNotTakeTheHost", {"-x", "h"}, nullptr, false, "h"},
        ArgsCase{"OnlyOptionsUseEnvServer", {"-n"}, "env.host", false, "env.host", "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct LongCase {
    const char* name;
    std::vector<const char*> args; // after the program name
    bool help;
    bool version;
    bool usage;
};

void PrintTo(const LongCase& c, std::ostream* os) {
    *os << c.name;
}

class LongOptions : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongOptions, Give) {
    const LongCase& c = GetParam();
    std::vector<const char*> argv = {"velk"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(nullptr);
    // With no environment server passed, the help and version rows that name no host can avoid the
    // usage error only through the long option itself.
    CommandLine cl = parseCommandLine(static_cast<int>(argv.size() - 1), argv.data(), nullptr);
    EXPECT_EQ(cl.help, c.help);
    EXPECT_EQ(cl.version, c.version);
    EXPECT_EQ(cl.usage, c.usage);
}

// The order of words matters: --help after two hosts overrides their usage error, --version before
// --help leaves help unset, and --help straight after -p is just a file name.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, LongOptions,
    ::testing::Values(
        LongCase{"HelpNeedsNoServer", {"--help"}, true, false, false},
        LongCase{"VersionNeedsNoServer", {"--version"}, false, true, false},
        LongCase{"HelpAfterAUsageError", {"a", "b", "--help"}, true, false, false},
        LongCase{"VersionAmongOptions", {"h", "-n", "--version", "-s"}, false, true, false},
        LongCase{"FirstLongOptionWins", {"--version", "--help"}, false, true, false},
        LongCase{"TheFileOfPIsNoOption", {"h", "-p", "--help"}, false, false, false},
        LongCase{
            "LongOptionsAreWholeWords", {"h", "--helpme", "--vers", "--"}, false, false, false},
        LongCase{"UnknownLongOptionLeavesTheUsage", {"--verbose"}, false, false, true},
        LongCase{"OneDashIsNoLongOption", {"-help", "-version"}, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, VersionNamesTheLibrariesBuiltWithAndRunWith) {
    std::string text = versionText();
    EXPECT_EQ(text.rfind("velk " VELK_VERSION "\n", 0), 0u) << text;
    // The header macros give the versions compiled against, the function calls below those loaded
    // at run time. With shared libraries the two can differ, so the text must show both.
    EXPECT_NE(text.find("built with ncurses " NCURSES_VERSION "."), std::string::npos) << text;
    EXPECT_NE(text.find(OPENSSL_VERSION_TEXT), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("running with ") + curses_version() + ", " +
                        OpenSSL_version(OPENSSL_VERSION) + "\n"),
              std::string::npos)
        << text;
}

TEST(CommandLine, HelpBeginsWithTheUsage) {
    // rfind with start position 0 can match only at index 0, which makes this a prefix test. A
    // change to usageText must therefore show up at the head of helpText.
    EXPECT_EQ(std::string(helpText).rfind(usageText, 0), 0u) << helpText;
}

} // namespace
