// Composition: posting, follow-up, mail reply and cancellation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Composes a new article for the group in the editor and posts it. The
// caller has cleared the screen and shown the cursor at row 2, and holds
// connectionLock when the loader may run; it redraws afterwards.
void postNewArticle(const std::string& group);

// Posts a prepared file (-p) as it stands; the exit status: 0 posted, 1 not.
int postPreparedFile(const std::string& path);

// The article the viewer shows: as it came, and whether the user has it
// in ROT13.
struct ShownArticle {
    std::string_view raw;
    bool rotated = false;
};

// A header line of the article as received (CR LF, dot-stuffed), whole and
// unfolded, looked up in the header block only, without regard to case.
std::optional<std::string> articleHeader(std::string_view raw, std::string_view name);
// The value after "Name:" with leading blanks dropped.
std::string headerValue(std::string_view line);

// On the article shown. Each clears the screen for its dialogue and ends
// with the cursor hidden; the caller redraws. The caller of followUp holds
// connectionLock; cancelArticle asks for confirmation and takes the lock
// itself; replyByMail needs no lock.
void followUp(const ShownArticle& article);
void replyByMail(const ShownArticle& article);
void cancelArticle(const ShownArticle& article);
// Replaces one of the user's own articles with an edited text (Supersedes);
// it takes connectionLock itself.
void supersedeArticle(const ShownArticle& article);
