// news.grp, read ranges and the ETC directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "nntp/nntp.h"

constexpr int maxSubscriptions = 4000;

struct ReadRange {
    ArticleNumber low;
    ArticleNumber high;
    bool operator==(const ReadRange&) const = default;
};

// The path of a news file: $ETC (one trailing ";" dropped, "/" added when
// missing) or, with ETC unset or empty, $HOME/.velk/ (created when missing).
std::string etcPath(std::string_view name);

// Read ranges of one group: ascending, never overlapping or touching, so
// that isRead is a binary search. Marking a run of numbers [low, high] adds
// one range, merged with its neighbours; low above high marks nothing.
void markRead(std::vector<ReadRange>& ranges, ArticleNumber low, ArticleNumber high);
void markRead(std::vector<ReadRange>& ranges, ArticleNumber n);
bool isRead(const std::vector<ReadRange>& ranges, ArticleNumber n);
void skipLeadingReadRange(const std::vector<ReadRange>& ranges, ArticleNumber& first);
// Brings ranges from elsewhere (a file, another line of it) into that form:
// sorted, empty ones dropped, overlapping and touching ones merged.
void normaliseReadRanges(std::vector<ReadRange>& ranges);

struct SubscriptionLine {
    std::string name;
    std::vector<ReadRange> ranges;
};
SubscriptionLine parseSubscriptionLine(std::string_view line);
std::string formatSubscriptionLine(std::string_view name, const std::vector<ReadRange>& ranges);

// Writes all of `text` to the file; false on a short write or any error.
bool writeAll(int fd, std::string_view text);

// Reads a whole file that must be a regular one; a FIFO, a directory or a
// device is reported as such without being read (or blocking). `st` holds
// the file's status when there is a file; errno tells why `failed`.
enum class FileRead { read, missing, notRegular, failed };
FileRead readRegularFile(const std::string& path, std::string& text, struct stat& st);
// "a directory", "a FIFO" ... for messages about a file that is not regular.
std::string fileKind(const struct stat& st);

// Reads a file that holds a secret (a password, a key) as ssh reads its
// keys: only a regular file of the user's own that no one else may read
// or change. Else `problem` names the file and says why velk does not use
// it; a missing file is false with no problem.
bool readPrivateFile(const std::string& path, std::string& text, std::string& problem);

// news.grp as read: at most maxSubscriptions groups, the lines beyond them
// kept verbatim to be written back. A missing file is an empty one. A file
// that is there but cannot be read (not a regular file, or an error) is
// `refused`, with a message printed: velk must not start then, or the file
// it writes at the end would take the place of the user's marks.
struct SubscriptionFile {
    std::vector<SubscriptionLine> groups;
    std::vector<std::string> surplusLines;
    bool refused = false;
};
SubscriptionFile readSubscriptionFile();
// Replaces news.grp atomically through news.tmp with the text; on any
// failure news.grp stays as it was and false comes back.
bool replaceSubscriptionFile(std::string_view text);

// A choice of view remembered in news.opt ("columns on"); none when the
// user never made it. Setting it rewrites the file atomically, keeping
// its other lines; false when it could not be written.
std::optional<bool> viewOption(std::string_view name);
bool setViewOption(std::string_view name, bool on);

// A wildmat (RFC 3977): patterns separated by commas, `*`, `?`, `[...]`
// and `\` in each, a leading `!` excluding; the last pattern that matches
// decides.
bool wildmatMatches(std::string_view wildmat, std::string_view text);

// Score rules from news.score: `[wildmat]` starts a section of rules for
// the groups it names (rules before any section hold for all groups);
// `SCORE HEADER: PATTERN` is a rule, PATTERN a case-insensitive substring
// or a regular expression between slashes; `#` starts a comment line.
enum class ScoreHeader { subject, from, messageId, references };
struct ScoreRule;
struct ScoreProblem {
    int line;
    std::string why;
};
struct ScoreRules {
    std::vector<ScoreRule> rules;
    // Malformed lines, each ignored.
    std::vector<ScoreProblem> problems;
    ScoreRules();
    ~ScoreRules();
    ScoreRules(ScoreRules&&) noexcept;
    ScoreRules& operator=(ScoreRules&&) noexcept;
    bool empty() const;
    size_t count() const;
};
ScoreRules parseScoreRules(std::string_view text);
// news.score in the ETC directory; a missing file holds no rules.
ScoreRules readScoreFile();
// "news.score line 3: ..." for each problem.
std::string scoreProblemText(const ScoreProblem& p);

// The header texts a rule may look at; the author counts as From too.
struct ScoredArticle {
    std::string_view subject, from, author, messageId, references;
};
// The rules of the file that hold for one group, looked up once per group.
class GroupScorer {
  public:
    GroupScorer(const ScoreRules& rules, std::string_view group);
    bool empty() const { return rules_.empty(); }
    // The sum of the scores of the rules that match.
    long score(const ScoredArticle& a) const;

  private:
    std::vector<const ScoreRule*> rules_;
    mutable std::string buffer_;
};

// Appends a rule (after a section line for `group`, "*" for all groups)
// to news.score: the only change velk makes to the file. The pattern is
// written so that it reads back as the same literal text. False when the
// file could not be written.
bool appendScoreRule(std::string_view group, long score, ScoreHeader header,
                     std::string_view literal);
