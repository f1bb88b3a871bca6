// The name the headers screen shows for an article's author, taken from
// the From header the way readers have always shown it: "Name <address>"
// and "address (Name)" give the name, a bare address gives itself.
#include <string>
#include <string_view>

#include "loader/articles.h"
#include "mime/mime.h"

namespace {

std::string_view trim(std::string_view s) {
    size_t start = s.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    return s.substr(start, s.find_last_not_of(" \t") - start + 1);
}

// A quoted display name loses its quotes and the backslashes of its
// quoted pairs; text outside quotes stays as it is.
std::string unquote(std::string_view name) {
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == '\\' && quoted && i + 1 < name.size())
            out += name[++i];
        else
            out += c;
    }
    return out;
}

// Where an angle address starts: the last '<' outside quotes, when the
// header ends with its '>'.
size_t angleAddress(std::string_view from) {
    if (from.empty() || from.back() != '>') return std::string_view::npos;
    size_t at = std::string_view::npos;
    bool quoted = false;
    for (size_t i = 0; i < from.size(); ++i) {
        if (from[i] == '\\' && quoted)
            ++i;
        else if (from[i] == '"')
            quoted = !quoted;
        else if (from[i] == '<' && !quoted)
            at = i;
    }
    return at;
}

std::string decoded(std::string_view name) {
    return needsDecoding(name) ? decodeHeader(name) : std::string(name);
}

} // namespace

std::string authorName(std::string_view from) {
    from = trim(from);
    size_t angle = angleAddress(from);
    if (angle != std::string_view::npos) {
        std::string name(trim(unquote(trim(from.substr(0, angle)))));
        if (!name.empty()) return decoded(name);
        return decoded(trim(from.substr(angle + 1, from.size() - angle - 2)));
    }
    size_t open = from.find('(');
    if (open != std::string_view::npos && from.back() == ')') {
        std::string_view comment = trim(from.substr(open + 1, from.size() - open - 2));
        if (!comment.empty()) return decoded(comment);
        return decoded(trim(from.substr(0, open)));
    }
    // Decoded even without a name: what the screen shows is always UTF-8.
    return decoded(from);
}
