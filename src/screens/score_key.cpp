// K on the headers screen: a score rule for what is under the bar,
// appended to news.score and applied at once.
#include <cstdlib>

#include "console/console.h"
#include "screens/headers_state.h"
#include "screens/search.h"

namespace {

// The address of a From header ("Jo <jo@example.com>", "jo@example.com
// (Jo)"): what identifies the author whatever name they give.
std::string_view fromAddress(std::string_view from) {
    size_t open = from.find('<'), close = from.find('>', open);
    if (open != std::string_view::npos && close != std::string_view::npos)
        return from.substr(open + 1, close - open - 1);
    size_t blank = from.find_first_of(" (");
    return from.substr(0, blank);
}

bool askScore(long& score) {
    std::string answer = readPattern("\nScore (below zero hides, above zero highlights) ? ", 8);
    char* end = nullptr;
    score = std::strtol(answer.c_str(), &end, 10);
    return !answer.empty() && *end == '\0' && score != 0 && score >= -1000000 && score <= 1000000;
}

// What the rule matches, or "" (said to the user) when there is nothing.
std::string ruleText(bool author, ScoreHeader& header) {
    const ArticleList& list = hv.group();
    const HeaderEntry& e = hv.cursorEntry();
    header = author ? ScoreHeader::from : ScoreHeader::subject;
    std::string_view text = threadSubject(list.decodedSubject(e));
    if (author) text = fromAddress(list.from(e));
    return std::string(text);
}

// The list after rules took entries out of it: the same-subject list's
// positions are stale, so the whole group shows again.
void showScoredList() {
    if (hv.sameSubjectMode) {
        hv.sameSubjectMode = false;
        hv.sameSubjectList.clear();
        static_cast<ListPosition&>(hv) = hv.savedView;
    }
    if (hv.threadMode) buildThreadView();
    hv.cursor = std::max(0, std::min(hv.cursor, hv.entryCount() - 1));
    headersList().keepCursorInView();
}

// Says why no rule was added and waits for a key.
void refused(std::string_view why) {
    std::string line(1, '\n');
    line.append(why).append(" Press any key\n");
    print(line);
    waitForKey();
}

} // namespace

int addScoreRuleDialogue() {
    clearScreen(plainColor);
    showCursorAt(2, 0);
    print("Score rule for the (a)uthor or the (s)ubject of the article under the bar ? ");
    int c = readChar();
    bool author = c == 'a' || c == 'A';
    if (author || c == 's' || c == 'S') {
        ScoreHeader header;
        std::string text = ruleText(author, header);
        long score = 0;
        if (text.empty()) {
            refused(author ? "The server gave no author for this article."
                           : "The article has no subject to score.");
        } else if (!askScore(score)) {
            refused("No rule added.");
        } else {
            print("\nFor this group only (y/n) ? ");
            bool thisGroup = isYes(readChar());
            if (addScoreRule(hv.currentGroup, !thisGroup, score, header, text)) {
                hideCursor();
                if (hv.group().empty()) return chooseNext;
                showScoredList();
                drawHeaders();
                return keepLooping;
            }
            refused("velk could not write news.score.");
        }
    }
    hideCursor();
    drawHeaders();
    return keepLooping;
}
