// What the loader files share: a group's load in its two halves, so that
// the pipelined loader can send the commands ahead and read the replies as
// they come, with the same checks as the one-group-at-a-time builder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "loader/loader.h"

// The articles GROUP's reply says are to be listed: first..last, the
// subjects asked from `from` on (read articles at the start skipped).
struct GroupRange {
    ArticleNumber first = 0, last = 0, from = 0;
};

// None when GROUP's reply names no group to list.
std::optional<GroupRange> groupRange(const GroupRequest& request, const GroupLoad& load);

// Where the subjects are asked from before GROUP's reply is known: past
// the read articles at the start. Every range GROUP can name then starts
// at or after it.
ArticleNumber subjectsFromStart(const GroupRequest& request);

// XHDR Subject from `from` to `last`, or to the group's end without one.
std::string subjectCommand(ArticleNumber from, std::optional<ArticleNumber> last);

// Reads the block of the header command's reply, whose status code is
// `code`, into the list. True when the reply has no block and the list is
// to be built by HEAD instead.
bool takeSubjects(Connection& c, const GroupRequest& request, const GroupRange& range, int code,
                  GroupLoad& out);

// Whether the HEAD walk would ask for anything: an unread number in range.
bool headWanted(const GroupRequest& request, const GroupRange& range);

// Loads the groups with their commands sent ahead of the replies, posting
// each as soon as it is in, in order. False when the connection is lost
// for good (the error recorded on it).
bool loadPipelined(Connection& c, const std::vector<GroupRequest>& groups,
                   const LoaderOutput& output);
