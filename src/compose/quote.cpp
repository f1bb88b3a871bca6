// Quoting the shown article into a reply: attribution, then the body with
// the quote character in front of every line.
#include <cctype>
#include <cstdlib>

#include "compose/private.h"
#include "screens/article_view.h"

namespace {

// The body starts after the empty line that ends the headers; failing that,
// after the Lines or Date line; failing that, at the top.
int bodyStart(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (isBlankLine(lines[i])) return static_cast<int>(i);
    int at = findHeaderLine(lines, "LINES:");
    return at >= 0 ? at : findHeaderLine(lines, "DATE:");
}

bool isBottomRule(const std::string& line) {
    std::string rotated = bottomRule;
    rot13(rotated);
    return line == bottomRule || line == rotated;
}

} // namespace

char quoteChar(const char* setting) {
    if (!setting) return '>';
    long code = strtol(setting, nullptr, 10);
    if (code < 0 || code > 255) return '>';
    unsigned char c = static_cast<unsigned char>(code);
    return c < 128 && (isalnum(c) || ispunct(c) || c == ' ') ? static_cast<char>(c) : '>';
}

std::string quoteArticle(const std::vector<std::string>& lines, char quote) {
    std::string out;
    int id = findHeaderLine(lines, "message-id:");
    if (id >= 0) out += "In " + lines[static_cast<size_t>(id)].substr(11) + " ";
    int from = findHeaderLine(lines, "from:");
    if (from >= 0) out += lines[static_cast<size_t>(from)].substr(5) + " writes:\n";
    size_t end = lines.size();
    if (end > 0 && isBottomRule(lines.back())) --end;
    for (size_t i = static_cast<size_t>(bodyStart(lines) + 1); i < end; ++i)
        out += std::string(1, quote) + " " + lines[i] + "\n";
    return out;
}
