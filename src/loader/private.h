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

// What the loader knows of a connection's server (its own record for
// each of the two connections).
struct OverviewSupport {
    HeaderSource source = HeaderSource::unknown;
    OverviewFormat format;
};
OverviewSupport& overviewSupport(const Connection& c);
// Learns it on first use, one exchange at a time; on a connection error
// it stays unknown, the error recorded.
const OverviewSupport& askOverview(Connection& c);
// Both questions in one piece, to be sent ahead of other commands, and
// their answers read and learnt; false when the connection was lost. A
// server that answers only after a login (480) is learnt nothing when
// `loginMayFollow`, so that it is asked again once logged in.
extern const char overviewQuestion[];
bool takeOverviewAnswers(Connection& c, bool loginMayFollow);

// The header command from `from` to `last`, or to the group's end without
// one: OVER, XOVER or XHDR Subject.
std::string headerCommand(HeaderSource source, ArticleNumber from,
                          std::optional<ArticleNumber> last);
// A reply to OVER or XOVER that says the server has no overview after
// all: XHDR is asked instead.
bool overviewRefused(HeaderSource source, int code);

// Reads the block of the header command's reply, whose status code is
// `code`, into the list: overview lines after 224, subjects after 221 or
// 225. True when the reply has no block and the list is to be built by
// HEAD instead. With a sink, the list is handed over in portions as the
// reply comes.
bool takeHeaders(Connection& c, const GroupRequest& request, const GroupRange& range, int code,
                 GroupLoad& out, const PortionSink* sink = nullptr);

// Whether the HEAD walk would ask for anything: an unread number in range.
bool headWanted(const GroupRequest& request, const GroupRange& range);

// Loads the groups with their commands sent ahead of the replies, posting
// each as soon as it is in, in order. False when the connection is lost
// for good (the error recorded on it).
bool loadPipelined(Connection& c, const std::vector<GroupRequest>& groups,
                   const LoaderOutput& output);
