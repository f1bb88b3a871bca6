// What the mime files share.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

std::string decodeBase64(std::string_view text);
// In headers an underscore stands for a blank.
std::string decodeQuotedPrintable(std::string_view text, bool inHeader);
// The same, appended to `out`.
void appendBase64(std::string_view text, std::string& out);
void appendQuotedPrintable(std::string_view text, bool inHeader, std::string& out);

bool startsWithNoCase(std::string_view s, std::string_view prefix);

// A structured header value such as a Content-Type or a
// Content-Disposition: its first word in lower case ("text/plain",
// "attachment") and its parameters.
struct HeaderParameters {
    std::string value;
    // Names in lower case, values unquoted; RFC 2231 continuations joined
    // and decoded to UTF-8, RFC 2047 words in quoted values decoded.
    std::vector<std::pair<std::string, std::string>> parameters;

    // The parameter's value, "" when it is not there.
    std::string get(std::string_view name) const;
};
HeaderParameters parseHeaderParameters(std::string_view value);

struct ArticlePart;

// A header block and the body after it, as views of an article's lines.
struct Entity {
    std::span<const std::string> headers;
    std::span<const std::string> body;
    bool separated = false; // an empty line ended the headers
};
Entity splitEntity(std::span<const std::string> lines);
// A header's value with its continuation lines, unfolded.
std::string headerValue(std::span<const std::string> headers, std::string_view name);

struct BodyParts {
    std::vector<ArticlePart> parts;
    bool cut = false; // more parts than are kept
};
BodyParts bodyParts(const Entity& top);
