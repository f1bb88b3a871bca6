// news.score: any file parses into rules and reported lines without
// crashing, every problem names a line of the file, in order, and the
// rules score any article of any group.
#include <fuzzer/FuzzedDataProvider.h>

#include "files/files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::string group = in.ConsumeRandomLengthString(64);
    std::string subject = in.ConsumeRandomLengthString(256);
    std::string from = in.ConsumeRandomLengthString(128);
    std::string text = in.ConsumeRemainingBytesAsString();
    ScoreRules rules = parseScoreRules(text);
    int lines = 1;
    for (char c : text)
        if (c == '\n') ++lines;
    int previous = 0;
    for (const ScoreProblem& p : rules.problems) {
        fuzz::check(p.line > previous && p.line <= lines, "a problem names no line of the file");
        previous = p.line;
    }
    fuzz::check(rules.count() + rules.problems.size() <= static_cast<size_t>(lines),
                "more rules and problems than lines");
    GroupScorer scorer(rules, group);
    long score = scorer.score({subject, from, from, subject, from});
    fuzz::check(score >= -1000000L * static_cast<long>(rules.count() + 1) &&
                    score <= 1000000L * static_cast<long>(rules.count() + 1),
                "a sum beyond its rules");
    return 0;
}
