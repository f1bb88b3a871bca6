// Article text to display lines.
#include "screens/article_view.h"

const std::string bottomRule =
    std::string(25, '\xCD') + "  Bottom of News   " + std::string(33, '\xCD');

const std::string cutNotice = "[The article goes on past " + std::to_string(maxArticleLines) +
                              " lines; the rest is not shown.]";

namespace {

std::string displayLine(std::string_view raw, size_t maxLength) {
    if (raw.size() >= 2 && raw[0] == '.' && raw[1] == '.') raw.remove_prefix(1);
    std::string line;
    line.reserve(raw.size());
    for (char c : raw) {
        if (c == '\t')
            line += "     ";
        else
            line += c;
        if (line.size() >= maxLength) break;
    }
    if (line.size() > maxLength) line.resize(maxLength);
    if (line.empty()) line.push_back(' ');
    return line;
}

} // namespace

std::vector<std::string>
splitArticle(std::string_view text, int pageRows,
             const std::function<void(const std::vector<std::string>&)>& firstPage,
             size_t maxLength, size_t maxLines) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        if (static_cast<int>(lines.size()) == pageRows && firstPage) firstPage(lines);
        size_t end = text.find("\r\n", at);
        std::string_view raw = text.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? text.size() : end + 2;
        if (raw == ".") break;
        // A line past the room left: the cut is said.
        if (lines.size() == maxLines) {
            lines.back() = cutNotice;
            return lines;
        }
        lines.push_back(displayLine(raw, maxLength));
    }
    if (lines.size() + 1 < maxLines) lines.push_back(bottomRule);
    return lines;
}
