// README.md and velk(1) against the code: every environment variable, every
// option and every file of the ETC directory that the sources read must be
// described in both, so that neither drifts from the program. The names are
// taken from the sources, never from a list kept here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "app/command_line.h"

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The source with its comments blanked out; string and character literals
// stay, so that "nntps://" is not taken for a comment.
std::string withoutComments(std::string_view src) {
    std::string out;
    for (size_t i = 0; i < src.size(); ++i) {
        char c = src[i];
        if (c == '"' || c == '\'') {
            size_t end = i + 1;
            while (end < src.size() && src[end] != c && src[end] != '\n')
                end += src[end] == '\\' ? 2 : 1;
            out.append(src.substr(i, end + 1 - i));
            i = end;
        } else if (src.substr(i, 2) == "//") {
            i = std::min(src.find('\n', i), src.size()) - 1;
        } else if (src.substr(i, 2) == "/*") {
            i = std::min(src.find("*/", i + 2), src.size()) + 1;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

struct Source {
    std::string name;
    std::string text; // without comments
};

std::vector<Source> velkSources() {
    std::vector<Source> sources;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(VELK_SOURCE_DIR) / "src")) {
        std::string ext = e.path().extension().string();
        if (ext == ".cpp" || ext == ".h")
            sources.push_back({e.path().string(), withoutComments(readText(e.path()))});
    }
    return sources;
}

// The names that calls of one function take as their first argument.
struct Reads {
    std::set<std::string> names;
    std::vector<std::string> unclear; // calls whose name this scan cannot see
};

void addMatches(const std::string& text, const std::regex& re, std::set<std::string>& names) {
    for (std::sregex_iterator m(text.begin(), text.end(), re), end; m != end; ++m)
        names.insert((*m)[1]);
}

const std::regex literalName("^\\s*\"([^\"]+)\"\\s*\\)");
const std::regex identifierArgument("^\\s*([A-Za-z_]\\w*)\\s*\\)");
const std::regex declaredParameter("^[^()]*\\b(const|char|string|string_view)\\b[^()]*\\)");

// A loop over a braced list of literals whose variable is the argument.
std::optional<std::set<std::string>> loopNames(const std::string& before, const std::string& var) {
    std::regex loop("for\\s*\\([^;:()]*\\b" + var + "\\s*:\\s*\\{([^}]*)\\}");
    std::smatch m, last;
    for (auto it = before.cbegin(); std::regex_search(it, before.cend(), m, loop); it = m[0].second)
        last = m;
    if (last.empty()) return std::nullopt;
    std::set<std::string> names;
    std::string list = last[1];
    addMatches(list, std::regex("\"([^\"]+)\""), names);
    return names;
}

// The function whose parameter the argument is: a wrapper around the call.
std::optional<std::string> enclosingFunction(const std::string& before, const std::string& var) {
    std::regex header("\\b([A-Za-z_]\\w*)\\s*\\(([^()]*)\\)\\s*(?:const\\s*)?\\{");
    std::smatch m;
    std::optional<std::string> found;
    for (auto it = before.cbegin(); std::regex_search(it, before.cend(), m, header);
         it = m[0].second) {
        std::string name = m[1], params = m[2];
        if (name == "if" || name == "for" || name == "while" || name == "switch") continue;
        bool takesVar = std::regex_search(params, std::regex("\\b" + var + "\\s*(,|$)"));
        found = takesVar ? std::optional(name) : std::nullopt;
    }
    return found;
}

// Every name that calls of `callee` read, through wrappers that pass their
// parameter on and loops over lists of names.
Reads namesRead(const std::vector<Source>& sources, const std::string& callee) {
    Reads r;
    std::vector<std::string> callees = {callee};
    for (size_t c = 0; c < callees.size(); ++c) {
        std::regex call("(?:^|[^\\w])" + callees[c] + "\\s*\\(");
        for (const Source& s : sources) {
            const std::string& t = s.text;
            for (std::sregex_iterator m(t.begin(), t.end(), call), end; m != end; ++m) {
                size_t at = static_cast<size_t>(m->position() + m->length());
                std::string rest = t.substr(at, 200), before = t.substr(0, at);
                std::smatch a;
                if (std::regex_search(rest, a, literalName)) {
                    r.names.insert(a[1]);
                } else if (std::regex_search(rest, a, declaredParameter)) {
                    continue;
                } else if (std::regex_search(rest, a, identifierArgument)) {
                    if (auto listed = loopNames(before, a[1])) {
                        r.names.insert(listed->begin(), listed->end());
                    } else if (auto wrapper = enclosingFunction(before, a[1])) {
                        if (std::find(callees.begin(), callees.end(), *wrapper) == callees.end())
                            callees.push_back(*wrapper);
                    } else {
                        r.unclear.push_back(s.name + ": " + callees[c] + "(" + a[1].str() + ")");
                    }
                } else {
                    r.unclear.push_back(s.name + ": " + callees[c] + "(" + rest.substr(0, 40));
                }
            }
        }
    }
    return r;
}

Reads environmentRead(const std::vector<Source>& sources) {
    Reads r = namesRead(sources, "getenv");
    Reads secure = namesRead(sources, "secure_getenv");
    r.names.insert(secure.names.begin(), secure.names.end());
    r.unclear.insert(r.unclear.end(), secure.unclear.begin(), secure.unclear.end());
    return r;
}

// The options the parser compares its arguments with.
std::set<std::string> optionsRead() {
    std::string parser =
        withoutComments(readText(fs::path(VELK_SOURCE_DIR) / "src/app/command_line.cpp"));
    std::set<std::string> letters, options;
    addMatches(parser, std::regex("\\[1\\]\\s*==\\s*'([^'\\\\-])'"), letters);
    for (const std::string& l : letters)
        options.insert("-" + l);
    addMatches(parser, std::regex("(?:strcmp\\s*\\(\\s*\\w+\\s*,\\s*|==\\s*)\"(--[\\w-]+)\""),
               options);
    return options;
}

// The sections of a document, by title: "## Title" in Markdown, ".SH TITLE"
// in a manual page (whose text is freed of font changes and escapes).
std::map<std::string, std::string> sections(const std::string& text, const std::string& mark) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line, title;
    while (std::getline(in, line)) {
        if (line.rfind(mark, 0) == 0) {
            title = line.substr(mark.size());
            title.erase(std::remove(title.begin(), title.end(), '"'), title.end());
        } else {
            out[title] += line + "\n";
        }
    }
    return out;
}

std::string plainManText(std::string text) {
    text = std::regex_replace(text, std::regex("\\\\f(\\[[^\\]]*\\]|\\(..|.)"), "");
    text = std::regex_replace(text, std::regex("\\\\-"), "-");
    text = std::regex_replace(text, std::regex("\\\\\\(ti"), "~");
    return std::regex_replace(text, std::regex("\\\\[&c]"), "");
}

std::map<std::string, std::string> readmeSections() {
    return sections(readText(fs::path(VELK_SOURCE_DIR) / "README.md"), "## ");
}

std::map<std::string, std::string> manSections() {
    return sections(plainManText(readText(fs::path(VELK_SOURCE_DIR) / "man/velk.1")), ".SH ");
}

// The name as a word of its own: "-n" is not found in "-nofoo", nor
// "ETC" in "VELKETC".
bool mentions(const std::string& text, const std::string& name) {
    std::string quoted = std::regex_replace(name, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&");
    return std::regex_search(text, std::regex("(^|[^\\w.-])" + quoted + "($|[^\\w-])"));
}

// Checks that every name is in the named section of both documents.
void expectDocumented(const std::set<std::string>& names, const std::string& readmeTitle,
                      const std::vector<std::string>& manTitles) {
    auto readme = readmeSections();
    auto man = manSections();
    ASSERT_TRUE(readme.count(readmeTitle)) << "README.md has no section " << readmeTitle;
    for (const std::string& n : names) {
        EXPECT_TRUE(mentions(readme[readmeTitle], n))
            << n << " is not in README.md, " << readmeTitle;
        for (const std::string& title : manTitles) {
            ASSERT_TRUE(man.count(title)) << "velk.1 has no section " << title;
            EXPECT_TRUE(mentions(man[title], n)) << n << " is not in velk.1, " << title;
        }
    }
}

struct ScanCase {
    const char* name;
    const char* source;
    std::set<std::string> names;
    size_t unclear;
};

void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

class EnvironmentScan : public ::testing::TestWithParam<ScanCase> {};

// The scan itself on small sources: a name it missed would let the
// documents drift unseen.
TEST_P(EnvironmentScan, FindsTheNamesRead) {
    const ScanCase& c = GetParam();
    Reads r = environmentRead({{"x.cpp", withoutComments(c.source)}});
    EXPECT_EQ(r.names, c.names);
    EXPECT_EQ(r.unclear.size(), c.unclear);
}

INSTANTIATE_TEST_SUITE_P(
    Documentation, EnvironmentScan,
    ::testing::Values(
        ScanCase{"Literals",
                 "a = getenv(\"A\"); b = std::getenv( \"B\" ); secure_getenv(\"C\");",
                 {"A", "B", "C"},
                 0},
        ScanCase{"CommentsDoNotCount",
                 "u = \"nntps://\"; getenv(\"D\"); // getenv(\"NO\")\n/* getenv(\"NO2\") */",
                 {"D"},
                 0},
        ScanCase{"LoopOverNames",
                 "void f() {\n for (const char* n : {\"E\", \"F\"}) {\n if (getenv(n)) g();\n}}",
                 {"E", "F"},
                 0},
        ScanCase{"Wrapper",
                 "std::optional<std::string> value(const char* name);\n"
                 "std::optional<std::string> value(const char* name) {\n"
                 "    const char* v = getenv(name);\n    return v;\n}\n"
                 "void g() { if (auto u = value(\"G\")) h(); }",
                 {"G"},
                 0},
        ScanCase{"WrapperOfAWrapper",
                 "const char* raw(const char* n) { return getenv(n); }\n"
                 "bool on(const char* n) { return raw(n) != nullptr; }\n"
                 "void g() { on(\"H\"); raw(\"I\"); }",
                 {"H", "I"},
                 0},
        ScanCase{"UnclearCallsAreReported", "getenv(names[i]); getenv(key.c_str());", {}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Documentation, EveryEnvironmentVariableIsInReadmeAndManualPage) {
    Reads r = environmentRead(velkSources());
    EXPECT_TRUE(r.unclear.empty()) << "cannot see which variable is read; name it with a literal: "
                                   << ::testing::PrintToString(r.unclear);
    ASSERT_FALSE(r.names.empty()) << "no getenv call found in the sources";
    expectDocumented(r.names, "Environment", {"ENVIRONMENT"});
}

TEST(Documentation, EveryOptionIsInReadmeManualPageAndHelp) {
    std::set<std::string> options = optionsRead();
    ASSERT_TRUE(std::any_of(options.begin(), options.end(),
                            [](const std::string& o) { return o.rfind("--", 0) == 0; }) &&
                std::any_of(options.begin(), options.end(),
                            [](const std::string& o) { return o.rfind("--", 0) != 0; }))
        << "the parser no longer compares options as this test reads them: "
        << ::testing::PrintToString(options);
    expectDocumented(options, "Command line", {"SYNOPSIS", "OPTIONS"});
    for (const std::string& o : options)
        EXPECT_TRUE(mentions(helpText, o)) << o << " is not in the --help text";
}

TEST(Documentation, EveryFileOfTheEtcDirectoryIsInReadmeAndManualPage) {
    Reads r = namesRead(velkSources(), "etcPath");
    EXPECT_TRUE(r.unclear.empty()) << ::testing::PrintToString(r.unclear);
    ASSERT_FALSE(r.names.empty()) << "no etcPath call found in the sources";
    expectDocumented(r.names, "Files", {"FILES"});
}

TEST(Documentation, ManualPageCarriesTheProjectVersion) {
    std::string page = readText(fs::path(VELK_SOURCE_DIR) / "man/velk.1");
    EXPECT_TRUE(std::regex_search(page, std::regex("^\\.TH VELK 1 \\S+ \"velk " VELK_VERSION "\"")))
        << page.substr(0, page.find('\n'));
}

} // namespace
