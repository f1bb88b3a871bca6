// The article's lines to the viewer's rows: the header lines a reader
// reads, long lines wrapped at the screen's width or cut and panned.
#include <algorithm>
#include <cctype>

#include "console/console.h"
#include "screens/article_view.h"

namespace {

// The header lines a reader reads; Reply-To only when it differs from From.
const char* const shortHeaders[] = {"from",    "newsgroups", "followup-to",
                                    "subject", "date",       "reply-to"};

std::string lowerName(std::string_view line) {
    std::string name(line.substr(0, line.find(':')));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::string_view value(std::string_view line) {
    size_t colon = line.find(':');
    line.remove_prefix(colon == std::string_view::npos ? line.size() : colon + 1);
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ')
        line.remove_suffix(1);
    return line;
}

bool continues(std::string_view line) {
    return !line.empty() && line.front() == ' ';
}

// The header block ends at the first empty line (shown as one blank); a
// text without one is shown whole.
size_t headerEnd(const std::vector<std::string>& text) {
    auto blank = std::find(text.begin(), text.end(), " ");
    return blank == text.end() ? 0 : static_cast<size_t>(blank - text.begin());
}

std::string_view headerValue(const std::vector<std::string>& text, size_t end,
                             const std::string& name) {
    for (size_t i = 0; i < end; ++i)
        if (!continues(text[i]) && lowerName(text[i]) == name) return value(text[i]);
    return {};
}

bool shown(const std::vector<std::string>& text, size_t end, const std::string& name) {
    if (std::find(std::begin(shortHeaders), std::end(shortHeaders), name) == std::end(shortHeaders))
        return false;
    return name != "reply-to" ||
           headerValue(text, end, "reply-to") != headerValue(text, end, "from");
}

void wrapLine(const std::string& line, int width, std::vector<std::string>& rows) {
    std::string_view rest = line;
    while (displayWidth(rest) > width) {
        std::string_view part = fitColumns(rest, width - 1);
        if (part.empty()) break;
        rows.push_back(padColumns(part, width - 1) + wrapMark);
        rest.remove_prefix(part.size());
    }
    rows.emplace_back(rest);
}

std::string panned(const std::string& line, int pan) {
    std::string_view hidden = fitColumns(line, pan);
    std::string rest = line.substr(hidden.size());
    return rest.empty() ? " " : rest;
}

void addRow(const std::string& line, const ArticleLayout& layout, int width,
            std::vector<std::string>& rows) {
    if (layout.wrap)
        wrapLine(line, width, rows);
    else
        rows.push_back(panned(line, layout.pan));
}

} // namespace

std::vector<std::string> layOutArticle(const std::vector<std::string>& text,
                                       const ArticleLayout& layout, int width) {
    std::vector<std::string> rows;
    rows.reserve(text.size());
    size_t end = layout.allHeaders ? 0 : headerEnd(text);
    bool showing = true;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i < end) {
            if (!continues(text[i])) showing = shown(text, end, lowerName(text[i]));
            if (!showing) continue;
        }
        addRow(text[i], layout, width, rows);
    }
    return rows;
}
