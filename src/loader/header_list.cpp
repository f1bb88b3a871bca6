// The foreground header list builder.
#include <algorithm>
#include <cstdio>

#include "console/console.h"
#include "files/files.h"
#include "loader/loader.h"
#include "mime/mime.h"
#include "nntp/nntp.h"

namespace {

void markIfRead(int slot, long number, std::string& text) {
    if (!isRead(slot, number)) return;
    size_t blank = text.find(' ');
    if (blank != std::string::npos) text[blank] = readMark;
}

void entriesFromXhdr(int slot, HeaderList& list, std::string& block) {
    do {
        readTextResponse(foregroundConnection, block);
        forEachLine(block, [&](std::string_view line) {
            long n = leadingNumber(line);
            if (n == 0) return false;
            std::string text = entryText(line);
            markIfRead(slot, n, text);
            list.push_back({std::move(text)});
            return true;
        });
    } while (foregroundConnection.responseTruncated);
}

void entriesFromHeads(int slot, HeaderList& list, std::string& block, long first, long last) {
    std::string line;
    for (long n = last; n >= first && n > 0; --n) {
        sendCommand(foregroundConnection, "HEAD " + std::to_string(n) + "\r\n");
        if (readStatusLine(foregroundConnection, line) >= 400) continue;
        readTextResponse(foregroundConnection, block);
        std::string text = entryFromHead(n, block);
        drainTextResponse(foregroundConnection, block);
        markIfRead(slot, n, text);
        list.push_front({std::move(text)});
    }
}

// "Subject:" at the start of a header line: another header that ends in
// "Subject:" (X-Original-Subject:) comes first in some articles.
size_t subjectHeader(std::string_view block) {
    if (block.substr(0, 8) == "Subject:") return 0;
    size_t at = block.find("\r\nSubject:");
    return at == std::string_view::npos ? at : at + 2;
}

} // namespace

void groupRange(std::string_view s, long& first, long& last) {
    auto skipWord = [&](size_t i) {
        while (i < s.size() && s[i] != ' ')
            ++i;
        while (i < s.size() && s[i] == ' ')
            ++i;
        return i;
    };
    size_t i = skipWord(skipWord(0));
    first = leadingNumber(s.substr(i));
    last = leadingNumber(s.substr(skipWord(i)));
}

std::string entryText(std::string_view line) {
    // Most subjects are plain ASCII: one column a byte, nothing to decode.
    if (isPlainAscii(line)) return std::string(line.substr(0, maxEntryText));
    std::string decoded = needsDecoding(line) ? decodeHeader(line) : std::string(line);
    // No text is wider than it has bytes: a short one needs no measuring.
    if (decoded.size() > maxEntryText) decoded.resize(fitColumns(decoded, maxEntryText).size());
    return decoded;
}

std::string entryFromHead(long number, std::string_view block) {
    std::string text = std::to_string(number);
    size_t at = subjectHeader(block);
    if (at == std::string_view::npos) {
        text += " No Subject line";
    } else {
        size_t from = at + 8;
        size_t end = block.find("\r\n", from);
        text +=
            block.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    }
    return entryText(text);
}

void buildHeaderList(int slot, bool printStatus) {
    Subscription& s = subscriptions.slots[static_cast<size_t>(slot)];
    s.headers.clear();
    std::lock_guard<std::mutex> g(connectionLock);
    std::string line, block;
    selectGroup(foregroundConnection, s.name, line);
    if (printStatus) print(line + "\n");
    long first, last;
    groupRange(line, first, last);
    sendCommand(foregroundConnection,
                "xhdr subject " + std::to_string(first) + "-" + std::to_string(last) + "\r\n");
    int code = readStatusLine(foregroundConnection, line);
    if (code <= 400)
        entriesFromXhdr(slot, s.headers, block);
    else
        entriesFromHeads(slot, s.headers, block, first, last);
    subscriptions.loadedEvents[slot].post();
}
