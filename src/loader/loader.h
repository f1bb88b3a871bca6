// Building the header lists of the subscribed groups: one builder for both
// connections, and the loader thread that runs it in the background.
#pragma once

#include <functional>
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
};

// GROUP, then XHDR Subject for the range the reply names (HEAD one by one
// when the server has no XHDR). The reply is checked against GROUP's:
// numbers outside first..last are dropped, no more lines than the range
// holds are taken, numbers out of order are sorted.
GroupLoad loadGroup(Connection& c, const GroupRequest& request);

// The entry subject of an article from its header block: what comes after
// "Subject:" at a line start, or "No Subject line".
std::string subjectFromHead(std::string_view block);

// The loader thread: loads the groups in order over the background
// connection and hands each result over as soon as it is in. A connection
// error ends the thread after `failed` has been told.
struct LoaderOutput {
    std::function<void(int slot, GroupLoad&& load)> loaded;
    std::function<void(const std::string& why)> failed;
};
void startBackgroundLoader(std::vector<GroupRequest> groups, LoaderOutput output);
