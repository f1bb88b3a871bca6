// The article shown by the viewer, for the commands that work on it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screens/list_view.h"

constexpr int maxArticleLines = 16000;
constexpr size_t maxLineLength = 80;

struct ArticleView {
    // The article as it came (header lines whole and unfolded come from
    // here, not from the display lines cut at 80 columns).
    std::string raw;
    std::vector<std::string> lines; // display lines, the bottom rule included
    int lineCount = 0;
    ListPosition position; // the cursor line and the first line shown
    std::string viewStatusLine;
    bool earlyPageDrawn = false;
    bool rotated = false; // ROT13 applied an odd number of times
};

extern ArticleView articleView;

// 77 bytes: the words between two runs of the PC's double rule character.
extern const std::string bottomRule;

// Splits an article's text (as it came, dot-stuffed, ending in the
// terminating line) into display lines, at most maxArticleLines, with the
// bottom rule when there is room. `firstPage` is called once when
// `pageRows` lines are stored and more text follows.
std::vector<std::string>
splitArticle(std::string_view text, int pageRows,
             const std::function<void(const std::vector<std::string>&)>& firstPage);

void drawPage();
void drawStatusAndKeys();

// Appends the shown article as it came (its own bytes, not the decoded
// text shown), in its current ROT13 state, to the file (useful.new in the ETC directory
// when none is given); the path written, or none when it cannot be opened.
std::optional<std::string> appendArticle(const std::optional<std::string>& name);
// Asks for a file name first, reports a failure and redraws the page.
std::optional<std::string> askAndAppendArticle();
