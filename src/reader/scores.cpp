// The score rules the reader applies to each list as it arrives: they are
// read once at start and again after a rule was added.
#include <utility>

#include "reader/private.h"

namespace {

ScoreRules rules;
std::string startReport;

ScoredArticle scored(const ArticleList& list, const HeaderEntry& e) {
    return {list.decodedSubject(e), list.from(e), list.author(e), list.messageId(e),
            list.references(e)};
}

} // namespace

std::string loadScoreRules() {
    rules = readScoreFile();
    std::string report;
    for (const ScoreProblem& p : rules.problems)
        report += scoreProblemText(p) + "\n";
    if (startReport.empty()) startReport = report;
    return report;
}

std::string takeScoreReport() {
    return std::exchange(startReport, {});
}

void scoreList(std::string_view group, ArticleList& list, std::vector<ReadRange>& readRanges) {
    GroupScorer scorer(rules, group);
    // One pass (the predicate runs once an entry): a killed article is
    // marked read, so that it stays out of the next start's list too.
    list.eraseIf([&](HeaderEntry& e) {
        long score = scorer.empty() ? 0 : scorer.score(scored(list, e));
        e.highlighted = score > 0;
        if (score < 0) markRead(readRanges, e.number);
        return score < 0;
    });
}

bool addScoreRule(int slot, bool allGroups, long score, ScoreHeader header,
                  std::string_view literal) {
    if (!appendScoreRule(allGroups ? "*" : subscriptions[slot].name, score, header, literal))
        return false;
    loadScoreRules();
    for (int i = 0; i < subscriptions.count(); ++i)
        if (subscriptions[i].loaded) {
            Subscription& s = subscriptions[i];
            scoreList(s.name, s.headers, s.readRanges);
        }
    return true;
}
