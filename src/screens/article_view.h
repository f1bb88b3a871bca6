// The article shown by the viewer, for the commands that work on it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screens/list_view.h"

constexpr int maxArticleLines = 16000;
// The lines of a saved copy are cut here, as the copies always were.
constexpr size_t savedLineLength = 80;

// How the viewer fits the article's lines to the screen.
struct ArticleLayout {
    bool wrap = true;        // long lines go on over the next rows, else they are cut
    bool allHeaders = false; // else only the headers a reader reads
    int pan = 0;             // the columns hidden at the left of cut lines
};

struct ArticleView {
    // The article as it came (header lines whole and unfolded come from
    // here, not from the display lines).
    std::string raw;
    std::vector<std::string> text;  // its lines whole, the bottom rule included
    std::vector<std::string> lines; // the rows shown, as the layout puts them
    int lineCount = 0;
    ArticleLayout layout; // kept from article to article but the pan
    std::string group;
    long long number = 0;
    ListPosition position; // the cursor line and the first line shown
    std::string viewStatusLine;
    bool rotated = false; // ROT13 applied an odd number of times
    // The article's Xref value, kept after it is closed so that the list
    // can mark its crossposts read.
    std::string xref;
};

extern ArticleView articleView;

// 77 bytes: the words between two runs of the PC's double rule character.
extern const std::string bottomRule;

// The last line of an article cut at maxArticleLines.
extern const std::string cutNotice;

// Splits an article's text (as it came, dot-stuffed, ending in the
// terminating line) into lines of at most `maxLength` bytes, at most
// `maxLines`, with the bottom rule when there is room; an article cut
// there ends in cutNotice instead. `firstPage` is called once when
// `pageRows` lines are stored and more text follows.
std::vector<std::string>
splitArticle(std::string_view text, int pageRows,
             const std::function<void(const std::vector<std::string>&)>& firstPage,
             size_t maxLength = savedLineLength, size_t maxLines = maxArticleLines);

// The rows the viewer shows for the article's lines on a screen `width`
// columns wide. A wrapped line's rows but the last end in wrapMark in the
// last column.
constexpr char wrapMark = '\\';
std::vector<std::string> layOutArticle(const std::vector<std::string>& text,
                                       const ArticleLayout& layout, int width);

void drawPage();
void drawStatusAndKeys();

// Appends the shown article as it came (its own bytes, not the decoded
// text shown), in its current ROT13 state, to the file (useful.new in the ETC directory
// when none is given); the path written, or none when it cannot be opened.
std::optional<std::string> appendArticle(const std::optional<std::string>& name);
// Asks for a file name first, reports a failure and redraws the page.
std::optional<std::string> askAndAppendArticle();

// "~/" at the start of a typed file name is the home directory, as in a
// shell.
std::string expandHome(const std::string& name);

// Saves one part of the shown article, its bytes decoded, to a file the
// user names; asks which part when there are several, and before
// replacing a file. Redraws the page.
void savePart();
