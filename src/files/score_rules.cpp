// news.score: reading the rules, matching them, and the one way velk
// writes the file (appending a rule).
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <regex.h>
#include <strings.h>
#include <unistd.h>

#include "files/files.h"

// One rule line of news.score, ready for matching. Either regex is set or text is used:
// textMatches looks at regex first and reads text only when there is none.
struct ScoreRule {
    std::string groups; // a wildmat; "*" before any section
    long score = 0;
    ScoreHeader header = ScoreHeader::subject;
    std::string text; // the substring, lower-cased
    // A compiled expression, shared by the copies of a rule.
    std::shared_ptr<regex_t> regex;
};

// These members are defined here because files.h only declares ScoreRule: a vector cannot destroy
// or move elements of an incomplete type.
ScoreRules::ScoreRules() = default;
ScoreRules::~ScoreRules() = default;
ScoreRules::ScoreRules(ScoreRules&&) noexcept = default;
ScoreRules& ScoreRules::operator=(ScoreRules&&) noexcept = default;

bool ScoreRules::empty() const {
    return rules.empty();
}

size_t ScoreRules::count() const {
    return rules.size();
}

namespace {

// Far beyond any sum a user means, and far from overflowing one.
constexpr long maxScore = 1000000;

const struct {
    const char* name;
    ScoreHeader header;
} headerNames[] = {{"subject", ScoreHeader::subject},
                   {"from", ScoreHeader::from},
                   {"message-id", ScoreHeader::messageId},
                   {"references", ScoreHeader::references}};

// The result is a view into the same bytes, so it lives no longer than they do. Dropping a
// trailing '\r' lets a file with CRLF line ends parse like any other.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Only ASCII letters change, whatever the locale; the bytes of a UTF-8 character stay as they are,
// so a substring with other letters matches them in their exact case.
void lowerCase(std::string& s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// Takes the number off the front of s: "-50 Subject: x" gives -50 and leaves " Subject: x". On
// failure both s and score are unchanged.
bool parseScore(std::string_view& s, long& score) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    size_t digits = i;
    long value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        value = value * 10 + (s[i++] - '0');
        // Checked after every digit, so value never passes 10000009 and a long run of digits
        // cannot overflow it.
        if (value > maxScore) return false;
    }
    // A sign without digits is no score, and neither is a number that runs into the next word, as
    // in "50Subject:".
    if (i == digits || i >= s.size() || (s[i] != ' ' && s[i] != '\t')) return false;
    score = negative ? -value : value;
    s.remove_prefix(i);
    return true;
}

// The first colon ends the name, so colons in the pattern survive. On success s starts just after
// that colon.
bool parseHeader(std::string_view& s, ScoreHeader& header) {
    s = trimmed(s);
    size_t colon = s.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view name = s.substr(0, colon);
    for (const auto& h : headerNames) {
        // The lengths are compared first because name is not NUL-terminated and strncasecmp alone
        // would accept a mere beginning such as "sub".
        if (name.size() == strlen(h.name) && strncasecmp(name.data(), h.name, name.size()) == 0) {
            header = h.header;
            s.remove_prefix(colon + 1);
            return true;
        }
    }
    return false;
}

// Repeats of repeats ("a++", "(a{99}){99}") make the matcher the library
// builds grow beyond any memory, at start: such expressions are refused,
// and so are long ones and large counts. Enough for every rule a user
// writes by hand.
constexpr size_t longestExpression = 256;
constexpr int largestCount = 100;

// Scans the expression once, before regcomp sees it, and returns the reason for refusing it or an
// empty string. It tracks whether the previous item was a repeat and how many {count} parts have
// gone by.
std::string tooCostly(std::string_view e) {
    if (e.size() > longestExpression) return "a regular expression longer than 256 bytes";
    bool afterRepeat = false;
    int nestedCounts = 0;
    for (size_t i = 0; i < e.size(); ++i) {
        char c = e[i];
        if (c == '\\') {
            // An escaped character is an ordinary one: in "a\++" the first plus is literal and
            // only the second is a repeat.
            ++i;
            afterRepeat = false;
            continue;
        }
        if (c == '[') {
            // A bracket expression is one character, whatever it holds.
            size_t j = i + 1;
            if (j < e.size() && e[j] == '^') ++j;
            // A "]" right after "[" or "[^" is a member and not the end: in "[]a]" the bracket
            // closes at index 3.
            if (j < e.size() && e[j] == ']') ++j;
            size_t close = e.find(']', j);
            // An unclosed bracket is left for regcomp to report.
            if (close == std::string_view::npos) break;
            i = close;
            afterRepeat = false;
            continue;
        }
        bool repeat = c == '*' || c == '+' || c == '?' || c == '{';
        if (repeat && afterRepeat) return "a repeat of a repeat in the regular expression";
        if (c == '{') {
            size_t close = e.find('}', i);
            if (close == std::string_view::npos) break;
            for (size_t j = i + 1; j < close; ++j) {
                int count = 0;
                // Stopping once count exceeds 100 keeps it at 1009 or less. Both bounds are looked
                // at: "{2,150}" passes 2, steps over the comma and is refused at 150.
                while (j < close && e[j] >= '0' && e[j] <= '9' && count <= largestCount)
                    count = count * 10 + (e[j++] - '0');
                if (count > largestCount) return "a count above 100 in the regular expression";
            }
            // Counts are totalled over the whole expression, nested or not, so "a{2}b{3}" is
            // refused as well.
            if (++nestedCounts > 1) return "more than one {count} in the regular expression";
            i = close;
        }
        afterRepeat = repeat;
    }
    return {};
}

// The pattern: a regular expression between slashes, else a substring.
std::string compilePattern(std::string_view pattern, ScoreRule& rule) {
    // The size test keeps a lone "/" from serving as both slashes; it is a substring to look for.
    if (pattern.size() >= 2 && pattern.front() == '/' && pattern.back() == '/') {
        std::string expression(pattern.substr(1, pattern.size() - 2));
        std::string costly = tooCostly(expression);
        if (!costly.empty()) return costly;
        auto* compiled = new regex_t;
        int error = regcomp(compiled, expression.c_str(), REG_EXTENDED | REG_ICASE | REG_NOSUB);
        if (error != 0) {
            char why[128];
            regerror(error, compiled, why, sizeof why);
            delete compiled; // a failed regcomp leaves nothing to free
            return std::string("bad regular expression: ") + why;
        }
        // The deleter calls regfree before delete, since regcomp allocates memory inside the
        // regex_t that delete alone would leak.
        rule.regex = std::shared_ptr<regex_t>(compiled, [](regex_t* r) {
            regfree(r);
            delete r;
        });
        return {};
    }
    rule.text = pattern;
    lowerCase(rule.text);
    return {};
}

// Each step strips what it has read from the front of line, so the order score, header, pattern is
// fixed. A non-empty result is the reason for refusal, and the rule may then be half filled.
std::string parseRule(std::string_view line, ScoreRule& rule) {
    if (!parseScore(line, rule.score)) return "no score (a number up to 1000000) at the start";
    if (!parseHeader(line, rule.header))
        return "no header (Subject:, From:, Message-ID: or References:) after the score";
    std::string_view pattern = trimmed(line);
    if (pattern.empty()) return "no pattern after the header";
    return compilePattern(pattern, rule);
}

} // namespace

ScoreRules parseScoreRules(std::string_view text) {
    ScoreRules out;
    std::string groups = "*";
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank and comment lines count too, so the number in a problem is the line an editor
        // shows.
        ++number;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Fewer than three characters leaves no room for a wildmat, as in "[]". After a
            // malformed section line the earlier section stays in force.
            if (line.back() != ']' || line.size() < 3) {
                out.problems.push_back({number, "a section line is [wildmat]"});
                continue;
            }
            groups = line.substr(1, line.size() - 2);
            continue;
        }
        ScoreRule rule;
        rule.groups = groups;
        std::string why = parseRule(line, rule);
        if (why.empty())
            out.rules.push_back(std::move(rule));
        else
            out.problems.push_back({number, why});
    }
    return out;
}

ScoreRules readScoreFile() {
    std::string text;
    struct stat st;
    std::string path = etcPath("news.score");
    FileRead r = readRegularFile(path, text, st);
    if (r == FileRead::read) return parseScoreRules(text);
    ScoreRules none;
    if (r == FileRead::notRegular)
        none.problems.push_back({0, "is " + fileKind(st) + ", not read"});
    else if (r == FileRead::failed)
        none.problems.push_back({0, std::string("cannot be read: ") + strerror(errno)});
    return none;
}

std::string scoreProblemText(const ScoreProblem& p) {
    if (p.line == 0) return "news.score " + p.why;
    return "news.score line " + std::to_string(p.line) + ": " + p.why + "; ignored";
}

// Keeps pointers into rules.rules, so the ScoreRules must outlive the scorer and its vector must
// not change meanwhile. The order of the file is kept.
GroupScorer::GroupScorer(const ScoreRules& rules, std::string_view group) {
    for (const ScoreRule& r : rules.rules)
        if (wildmatMatches(r.groups, group)) rules_.push_back(&r);
}

namespace {

// An empty header matches nothing, not even an expression that accepts empty text. The copy gives
// regexec its terminating NUL, and the caller's buffer is reused to save allocations. Only the
// substring case needs lower-casing, as REG_ICASE covers the other.
bool textMatches(const ScoreRule& r, std::string_view text, std::string& buffer) {
    if (text.empty()) return false;
    buffer.assign(text);
    if (r.regex) return regexec(r.regex.get(), buffer.c_str(), 0, nullptr, 0) == 0;
    lowerCase(buffer);
    return buffer.find(r.text) != std::string::npos;
}

} // namespace

// Matching rules add up: scores of 50 and -20 give 30, and no match gives 0. Though const, this
// writes buffer_, so two threads must not share one scorer.
long GroupScorer::score(const ScoredArticle& a) const {
    long sum = 0;
    for (const ScoreRule* r : rules_) {
        bool match = false;
        switch (r->header) {
        case ScoreHeader::subject:
            match = textMatches(*r, a.subject, buffer_);
            break;
        case ScoreHeader::from:
            // Joined by "or", so a rule that matches both from and author still counts once.
            match = textMatches(*r, a.from, buffer_) ||
                    (a.author != a.from && textMatches(*r, a.author, buffer_));
            break;
        case ScoreHeader::messageId:
            match = textMatches(*r, a.messageId, buffer_);
            break;
        case ScoreHeader::references:
            match = textMatches(*r, a.references, buffer_);
            break;
        }
        if (match) sum += r->score;
    }
    return sum;
}

namespace {

// The literal as a pattern that reads back as itself: cut at a line end or
// another control byte (it would end the rule and start another), and,
// when it would read as an expression, written as one that matches it.
std::string patternFor(std::string_view literal) {
    size_t cut = 0;
    // The cast keeps bytes from 0x80 up, which a signed char would make negative and so end the
    // text at the first UTF-8 character.
    while (cut < literal.size() && static_cast<unsigned char>(literal[cut]) >= 0x20 &&
           literal[cut] != 0x7F)
        ++cut;
    std::string_view text = trimmed(literal.substr(0, cut));
    // Only text with a slash at both ends would read as an expression. "/a.b/" becomes "//a\.b//",
    // from which compilePattern takes the outer slashes and matches "/a.b/" literally.
    if (text.size() < 2 || text.front() != '/' || text.back() != '/') return std::string(text);
    std::string expression = "/";
    for (char c : text) {
        // No NUL gets here, since the cut above stops at control bytes; strchr would find one at
        // the end of its list.
        if (std::strchr("\\^$.|?*+()[]{}", c)) expression += '\\';
        expression += c;
    }
    return expression + "/";
}

// Apart from case these must equal the entries of headerNames, or parseHeader would refuse the
// appended line.
const char* headerName(ScoreHeader h) {
    switch (h) {
    case ScoreHeader::subject:
        return "Subject";
    case ScoreHeader::from:
        return "From";
    case ScoreHeader::messageId:
        return "Message-ID";
    case ScoreHeader::references:
        return "References";
    }
    return "Subject";
}

} // namespace

bool appendScoreRule(std::string_view group, long score, ScoreHeader header,
                     std::string_view literal) {
    std::string pattern = patternFor(literal);
    // A rule without a pattern would be malformed when read back, so the file is not even created
    // for it.
    if (pattern.empty()) return false;
    std::string path = etcPath("news.score");
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // A file whose last line has no end gets one, so the section line
    // starts a line of its own.
    std::string text;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = '\n';
        // A second descriptor is needed because fd is open for writing only. If the last byte
        // cannot be read, it is taken for a line end.
        int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in >= 0) {
            if (pread(in, &last, 1, st.st_size - 1) != 1) last = '\n';
            close(in);
        }
        if (last != '\n') text += '\n';
    }
    text += '[';
    // The section line is written each time, because the rule would otherwise fall under whatever
    // section the file ends with.
    text += group.empty() ? "*" : group;
    text += "]\n";
    text += std::to_string(score);
    text.append(" ").append(headerName(header)).append(": ").append(pattern).append("\n");
    bool written = writeAll(fd, text);
    // close comes first in the condition so that the descriptor is released even after a failed
    // write.
    return close(fd) == 0 && written;
}
