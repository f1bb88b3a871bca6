// Header lines of the shown article as received, whole and unfolded.
#include <algorithm>
#include <cctype>

#include "compose/private.h"

namespace {

// Finds headers in a raw article and reduces them to the values that replies need. articleHeader
// reads lines through nextLine and joins a folded header into one "Name: value" string;
// headerValue then drops the name, and the other functions extract a subject, identifier or
// address from the rest. No state is kept between calls, and the public functions return owned
// strings, so results do not depend on the lifetime of the raw text.
bool startsWithNoCase(std::string_view line, std::string_view name) {
    if (line.size() < name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (tolower(static_cast<unsigned char>(line[i])) !=
            tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

bool isFoldBlank(char c) {
    return c == ' ' || c == '\t';
}

// The next line of the raw article without its line end; false at the end.
bool nextLine(std::string_view raw, size_t& at, std::string_view& line) {
    if (at >= raw.size()) return false;
    size_t end = raw.find('\n', at);
    // A last line without a line end is still delivered; `at` then passes the size, which the
    // first check accepts as the end.
    if (end == std::string_view::npos) end = raw.size();
    line = raw.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    return true;
}

// Unfolding keeps the blanks; other control bytes that would end or break
// a line on the way to the server are dropped.
void appendClean(std::string& out, std::string_view part) {
    for (char c : part)
        if (c != '\r' && c != '\n' && c != '\0') out += c;
}

std::string_view trimmed(std::string_view s) {
    // The cast matters because isspace is undefined for negative values, which bytes above 127 can
    // be where char is signed.
    while (!s.empty() && isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

} // namespace

// `name` is compared as a prefix, so it must include the colon: "From" alone would also match
// "From-Host:".
std::optional<std::string> articleHeader(std::string_view raw, std::string_view name) {
    size_t at = 0;
    std::string_view line;
    std::optional<std::string> found;
    // Stopping at the empty line keeps body text that looks like a header from matching.
    while (nextLine(raw, at, line) && !line.empty() && line != ".") {
        if (found) {
            // The first line that is no continuation ends the search, so the first of duplicate
            // headers wins.
            if (!isFoldBlank(line.front())) break;
            appendClean(*found, line);
        } else if (!isFoldBlank(line.front()) && startsWithNoCase(line, name)) {
            found.emplace();
            appendClean(*found, line);
        }
    }
    return found;
}

std::string headerValue(std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return "";
    std::string_view v = line.substr(colon + 1);
    while (!v.empty() && isFoldBlank(v.front()))
        v.remove_prefix(1);
    return std::string(v);
}

std::optional<std::string> replySubject(std::string_view subjectLine) {
    std::string value = headerValue(subjectLine);
    if (trimmed(value).empty()) return std::nullopt;
    // One prefix goes, in either case: "RE: re: x" becomes "Re: re: x". Without the blank, "re:x"
    // is kept whole and becomes "Re: re:x".
    if (startsWithNoCase(value, "re: ")) value.erase(0, 4);
    return "Re: " + value;
}

std::string messageIdentifier(std::string_view value) {
    size_t open = value.find('<');
    if (open == std::string_view::npos) return "";
    size_t close = value.find('>', open);
    // With no ">" the count is npos and substr runs to the end, where trimming removes trailing
    // blanks.
    return std::string(trimmed(value.substr(open, close == value.npos ? close : close - open + 1)));
}

std::string buildReferences(std::string_view raw) {
    std::string refs;
    if (auto line = articleHeader(raw, "References:")) refs = headerValue(*line);
    if (auto id = articleHeader(raw, "Message-ID:"))
        refs += " " + messageIdentifier(headerValue(*id));
    // One blank between identifiers, whatever the folding left.
    std::string joined;
    for (size_t at = refs.find_first_not_of(" \t"); at != refs.npos;
         at = refs.find_first_not_of(" \t", at)) {
        // The last identifier has no blank after it; clamping npos to the size lets the next
        // search end the loop.
        size_t end = std::min(refs.find_first_of(" \t", at), refs.size());
        joined += (joined.empty() ? "" : " ") + refs.substr(at, end - at);
        at = end;
    }
    return joined;
}

std::string mailAddress(std::string_view value) {
    // The last "<" counts, so an earlier one inside a display name is ignored.
    size_t open = value.rfind('<');
    size_t close = open == value.npos ? value.npos : value.find('>', open);
    std::string_view a;
    if (close != value.npos) {
        a = value.substr(open + 1, close - open - 1);
    } else {
        a = trimmed(value);
        // "a@b (Name)" is cut to "a@b"; with no blank or parenthesis the whole value remains.
        a = a.substr(0, a.find_first_of(" \t("));
    }
    std::string address(trimmed(a));
    for (char& c : address)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return address;
}
