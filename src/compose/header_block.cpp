// The header blocks of a new article, a follow-up and a mail reply.
#include <strings.h>

#include "compose/private.h"

namespace {

// Builds complete header blocks as text: each public builder joins finished lines and ends with an
// empty line, so body text can follow directly. Values come from the Composer, from the caller, or
// from the raw article through articleHeader, which yields whole unfolded lines. They pass through
// headerLine, which folds them again and adds the line end; an optional header is thus either a
// finished line or an empty string. A reply whose parent has a blank subject value yields nullopt
// instead of a block.
bool isFoldBlank(char c) {
    return c == ' ' || c == '\t';
}

// Piece by piece: a run of blanks with the word after it.
size_t pieceEnd(std::string_view line, size_t from) {
    // From 0, " ab cd" gives 3, and from 3 it gives 6. Trailing blanks form a piece without a
    // word.
    size_t i = from;
    while (i < line.size() && isFoldBlank(line[i]))
        ++i;
    while (i < line.size() && !isFoldBlank(line[i]))
        ++i;
    return i;
}

std::string organizationLine(const Composer& c) {
    return c.organization ? headerLine("Organization: " + *c.organization) : "";
}

std::string newsreaderLine() {
    return headerLine("X-Newsreader: " + newsreaderId());
}

std::string lineIfFound(std::string_view raw, std::string_view name) {
    auto line = articleHeader(raw, name);
    return line ? headerLine(*line) : "";
}

// The reply's Subject line, or none when the article has none; false when
// the article's subject is empty.
bool replySubjectLine(std::string_view raw, std::string& out) {
    auto line = articleHeader(raw, "Subject:");
    // `out` stays untouched here, so callers pass an empty string and the missing Subject adds
    // nothing to their block.
    if (!line) return true;
    auto re = replySubject(*line);
    if (re) out = headerLine("Subject: " + *re);
    return re.has_value();
}

// Follow-ups go where the author asked (Followup-To), else to every
// group of the article.
std::string followUpGroupsLine(std::string_view raw) {
    auto to = articleHeader(raw, "Followup-To:");
    // "poster" is a request for mail, not a group name, so it falls back to Newsgroups just as a
    // blank value does.
    if (to && !headerValue(*to).empty() && !followUpToPoster(raw))
        return headerLine("Newsgroups: " + headerValue(*to));
    return lineIfFound(raw, "Newsgroups:");
}

} // namespace

bool followUpToPoster(std::string_view raw) {
    auto to = articleHeader(raw, "Followup-To:");
    if (!to) return false;
    std::string value = headerValue(*to);
    // headerValue strips leading blanks only, and the comparison below needs the exact word.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.pop_back();
    return strcasecmp(value.c_str(), "poster") == 0;
}

std::string headerLine(std::string_view line, size_t width) {
    std::string out;
    size_t column = 0;
    // The name stays with the first word of its value.
    size_t firstWordEnd = pieceEnd(line, pieceEnd(line, 0));
    // With width 10, "Subject: abc def" keeps its first 12 bytes together although they exceed the
    // width, then folds before " def".
    for (size_t at = 0; at < line.size();) {
        size_t end = pieceEnd(line, at);
        // A fold goes before the blank, so no continuation line is blank.
        bool hasWord = end > line.find_first_not_of(" \t", at);
        // For a tail of blanks find_first_not_of gives npos, so hasWord is false and the tail
        // stays on the current line. A word longer than the width is never split.
        if (at >= firstWordEnd && column + (end - at) > width && hasWord) {
            out += '\n';
            column = 0;
        }
        out.append(line.substr(at, end - at));
        column += end - at;
        at = end;
    }
    return out + "\n";
}

std::string newArticleHeader(const std::string& group, const std::string& distribution,
                             const std::string& subject, const Composer& c) {
    return headerLine("Newsgroups: " + group) + headerLine("Date: " + c.date) +
           headerLine("From: " + c.sender) +
           (distribution.empty() ? "" : headerLine("Distribution: " + distribution)) +
           headerLine("Subject: " + subject) + organizationLine(c) + newsreaderLine() + "\n";
}

std::optional<std::string> followUpHeader(std::string_view raw, const Composer& c) {
    std::string subject;
    if (!replySubjectLine(raw, subject)) return std::nullopt;
    std::string refs = buildReferences(raw);
    return followUpGroupsLine(raw) + subject + headerLine("From: " + c.sender) +
           lineIfFound(raw, "Distribution:") +
           (refs.empty() ? "" : headerLine("References: " + refs)) + headerLine("Date: " + c.date) +
           organizationLine(c) + newsreaderLine() + "\n";
}

std::optional<std::string> mailReplyHeader(std::string_view raw, const std::string& recipient,
                                           const Composer& c) {
    std::string subject;
    if (!replySubjectLine(raw, subject)) return std::nullopt;
    std::string id, refs = buildReferences(raw);
    // Without a "<" in the value the identifier is empty, and In-Reply-To is left out below.
    if (auto line = articleHeader(raw, "Message-ID:")) id = messageIdentifier(headerValue(*line));
    return headerLine("Date: " + c.date) + headerLine("To: " + recipient) +
           headerLine("From: " + c.sender) + subject +
           (id.empty() ? "" : headerLine("In-Reply-To: " + id)) +
           (refs.empty() ? "" : headerLine("References: " + refs)) + "\n";
}

std::optional<std::string> replyRecipient(std::string_view raw, const std::string& typed) {
    if (!typed.empty()) return typed;
    // The author asks for answers there.
    auto from = articleHeader(raw, "Reply-To:");
    // Only an absent Reply-To leads to From; a present but blank one is kept and ends in nullopt.
    if (!from) from = articleHeader(raw, "From:");
    // An empty string lets composeMailReply go on, while nullopt makes it return at once.
    if (!from) return std::string();
    std::string value = headerValue(*from);
    if (value.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
    return value;
}

std::string supersedeHeader(std::string_view raw, const Composer& c) {
    std::string id;
    if (auto line = articleHeader(raw, "Message-ID:")) id = messageIdentifier(headerValue(*line));
    // Subject and References are copied as they stand: no "Re: " is added, and the replaced
    // article's identifier goes into Supersedes alone.
    return lineIfFound(raw, "Newsgroups:") + lineIfFound(raw, "Subject:") +
           headerLine("From: " + c.sender) + lineIfFound(raw, "Distribution:") +
           lineIfFound(raw, "Followup-To:") + lineIfFound(raw, "References:") +
           headerLine("Supersedes: " + id) + headerLine("Date: " + c.date) + organizationLine(c) +
           newsreaderLine() + "\n";
}
