// The loader thread: every subscribed group's unread subjects, in table
// order, over the background connection.
#include <chrono>
#include <thread>

#include "files/files.h"
#include "loader/loader.h"
#include "nntp/nntp.h"

namespace {

Connection& bg = backgroundConnection;

// Subject lines of the unread part of a group. Numbers missing between two
// listed articles are gone from the server and count as read.
void loadByXhdr(int slot, HeaderList& list, std::string& block, long previous) {
    do {
        readTextResponse(bg, block);
        forEachLine(block, [&](std::string_view line) {
            long n = leadingNumber(line);
            if (n == 0) return false;
            if (previous != -1)
                for (long m = previous + 1; m < n; ++m)
                    markRead(slot, m);
            previous = n;
            if (!isRead(slot, n)) list.push_back({entryText(line)});
            return true;
        });
    } while (bg.responseTruncated);
}

void loadByHead(int slot, HeaderList& list, std::string& block, long first, long last) {
    std::string line;
    for (long n = last; n >= first && n > 0; --n) {
        if (isRead(slot, n)) continue;
        sendCommand(bg, "HEAD " + std::to_string(n) + "\r\n");
        if (readStatusLine(bg, line) >= 400) continue;
        readTextResponse(bg, block);
        list.push_front({entryFromHead(n, block)});
        drainTextResponse(bg, block);
    }
}

void loadGroup(int slot) {
    Subscription& s = subscriptions.slots[static_cast<size_t>(slot)];
    std::string line, block;
    s.headers.clear();
    if (selectGroup(bg, s.name, line) >= 300) return;
    long first, last;
    groupRange(line, first, last);
    long previous = first;
    skipLeadingReadRange(slot, first);
    sendCommand(bg, "xhdr subject " + std::to_string(first) + "-" + std::to_string(last) + "\r\n");
    if (readStatusLine(bg, line) <= 400)
        loadByXhdr(slot, s.headers, block, previous);
    else
        loadByHead(slot, s.headers, block, first, last);
}

void backgroundLoader() {
    // The table as it stood at the start: the new-group check has finished,
    // and what the screens add once the last group is loaded they load
    // themselves.
    const int count = subscriptions.count.load();
    for (int slot = 0; slot < count; ++slot) {
        loadGroup(slot);
        subscriptions.loadedEvents[slot].post();
    }
    {
        std::lock_guard<std::mutex> g(connectionLock);
        closeConnection(bg);
    }
    loaderRunning = false;
}

} // namespace

void startBackgroundLoader() {
    std::thread(backgroundLoader).detach();
}
