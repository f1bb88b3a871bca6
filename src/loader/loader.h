// Building the header lists of the subscribed groups: one builder for both
// connections, and the loader thread that runs it in the background.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"
#include "loader/articles.h"
#include "nntp/nntp.h"

// What the builder needs of a group: a copy, so that the loader never
// touches the reader's state.
struct GroupRequest {
    std::string name;
    std::vector<ReadRange> readRanges;
    // Read articles are left out (the loader) instead of marked (F5).
    bool onlyUnread = false;
    // Only the articles past this number: the list has those up to it.
    ArticleNumber after = 0;
};

struct GroupLoad {
    int code = 0;           // GROUP's reply code, 0 on a connection error
    std::string statusLine; // GROUP's status line
    ArticleList articles;
    // Numbers between two listed articles, gone from the server: read.
    std::vector<ReadRange> gone;
    // The list's first portions were handed over as they came: these
    // articles follow them.
    bool continued = false;
};

// Hands over the articles of a long reply received so far, so that the
// list shows before its end; `first` starts the group's list afresh.
using PortionSink = std::function<void(ArticleList&& portion, bool first)>;

// GROUP, then the overview for the range the reply names (XHDR Subject
// when the server has no overview, HEAD one by one when it has no XHDR
// either). The reply is checked against GROUP's: numbers outside
// first..last are dropped, no more lines than the range holds are taken,
// numbers out of order are sorted.
GroupLoad loadGroup(Connection& c, const GroupRequest& request);

// How a connection's server gives the headers of a group: its overview by
// OVER (RFC 3977) or XOVER (older servers), else XHDR Subject. Asked once
// per connection, on its first load.
enum class HeaderSource { unknown, over, xover, xhdr };

// Where each field stands in an overview line, 0 when the server sends it
// not; the article number always comes first. RFC 3977's order unless
// LIST OVERVIEW.FMT says otherwise.
struct OverviewFormat {
    static constexpr int maxFields = 32;
    int subject = 1, from = 2, date = 3, messageId = 4, references = 5, bytes = 6, lines = 7;
    // Beyond RFC 3977's seven fields only the server's list names it.
    int xref = 0;
};

// What a caller knows of the server already: the loader then asks nothing.
void setHeaderSource(const Connection& c, HeaderSource source, OverviewFormat format = {});

// LIST OVERVIEW.FMT's block; none when it names no Subject (no overview
// format at all).
std::optional<OverviewFormat> parseOverviewFormat(std::string_view block);

// One overview line: false when it has no valid article number. Missing
// fields are empty, counts that are no numbers 0; the views point into
// the line. The Xref field is given without its "Xref:" name.
bool parseOverviewLine(std::string_view line, const OverviewFormat& format, Overview& out);

// The entry subject of an article from its header block: what comes after
// "Subject:" at a line start, or "No Subject line".
std::string subjectFromHead(std::string_view block);

// The loader thread: loads the groups in order over the background
// connection and hands each result over as soon as it is in. A connection
// error ends the thread after `failed` has been told.
struct LoaderOutput {
    std::function<void(int slot, GroupLoad&& load)> loaded;
    // A group's list in portions before its `loaded`; may be empty.
    std::function<void(int slot, ArticleList&& portion, bool first)> grew;
    std::function<void(const std::string& why)> failed;
};
void startBackgroundLoader(std::vector<GroupRequest> groups, LoaderOutput output);
