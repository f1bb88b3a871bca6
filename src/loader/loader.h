// Building the header lists of the subscribed groups.
#pragma once

#include <string>
#include <string_view>

#include "app/state.h"

constexpr size_t maxEntryText = 79;

// The first and last article numbers of a GROUP status line
// ("211 count first last name"); 0 and 0 for an error line.
void groupRange(std::string_view statusLine, long& first, long& last);

// An entry's text from "number subject": encoded words decoded for
// display, cut at maxEntryText display columns.
std::string entryText(std::string_view line);

// The entry text of an article from its header block: the number followed by
// what comes after "Subject:", or " No Subject line".
std::string entryFromHead(long number, std::string_view block);

// Calls `line` for each line of a block (without CR LF) up to its
// terminating line or a line without CR LF.
template <typename F> void forEachLine(std::string_view block, F line) {
    size_t at = 0;
    for (;;) {
        size_t end = block.find("\r\n", at);
        if (end == std::string_view::npos) return;
        std::string_view text = block.substr(at, end - at);
        if (text == ".") return;
        if (!line(text)) return;
        at = end + 2;
    }
}

// Rebuilds a group's list over the foreground connection, read articles
// included and marked; prints the GROUP status line when asked to.
void buildHeaderList(int slot, bool printStatus = true);

// Starts the loader thread, which fills every group's list in table order.
void startBackgroundLoader();
