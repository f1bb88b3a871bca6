// The one header-list builder, for both connections.
#include <algorithm>
#include <limits>

#include "loader/loader.h"

namespace {

// After this many missing articles in a row the HEAD walk gives up: a
// range of 2^31 numbers is never walked one command at a time.
constexpr ArticleNumber headMissLimit = 1000;

bool ok(const Connection& c) {
    return c.error == NetError::none;
}

// "number subject": the number strictly parsed, the subject after one blank.
bool splitXhdrLine(std::string_view line, ArticleNumber& n, std::string_view& subject) {
    size_t blank = line.find(' ');
    if (!parseArticleNumber(line.substr(0, blank), n)) return false;
    subject = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    return true;
}

struct Builder {
    Connection& c;
    const GroupRequest& request;
    GroupLoad& out;
    ArticleNumber first = 0, last = 0;

    bool wanted(ArticleNumber n) const { return n >= first && n <= last; }

    void take(ArticleNumber n, std::string_view subject) {
        bool read = isRead(request.readRanges, n);
        if (!(read && request.onlyUnread)) out.articles.add(n, subject, read);
    }

    // A reply longer than the range allows is no honest reply: the rest is
    // not read, and the connection is closed so that it starts afresh.
    void byXhdr() {
        std::string block;
        // 0..2^63-1 holds one number more than an ArticleNumber counts.
        ArticleNumber room =
            std::min(last - first, std::numeric_limits<ArticleNumber>::max() - 1) + 1;
        std::vector<ArticleNumber> listed;
        do {
            readTextResponse(c, block);
            forEachLine(block, [&](std::string_view line) {
                ArticleNumber n;
                std::string_view subject;
                if (!splitXhdrLine(line, n, subject) || !wanted(n)) return true;
                if (room-- <= 0) return false;
                listed.push_back(n);
                take(n, subject);
                return true;
            });
            if (room < 0) {
                closeConnection(c);
                break;
            }
        } while (c.responseTruncated && ok(c));
        out.articles.sortByNumber();
        markGone(listed);
    }

    // Numbers missing between two listed articles are gone from the
    // server; each run is one range.
    void markGone(std::vector<ArticleNumber>& listed) {
        if (!request.onlyUnread) return;
        std::sort(listed.begin(), listed.end());
        ArticleNumber previous = first;
        for (ArticleNumber n : listed) {
            if (n - 1 > previous) out.gone.push_back({previous + 1, n - 1});
            previous = std::max(previous, n);
        }
    }

    void byHead(ArticleNumber from) {
        std::string line, block;
        ArticleNumber misses = 0;
        for (ArticleNumber n = last; n >= from && n > 0 && misses < headMissLimit && ok(c); --n) {
            if (request.onlyUnread && isRead(request.readRanges, n)) continue;
            if (!sendCommand(c, "HEAD " + std::to_string(n) + "\r\n")) break;
            int code = readStatusLine(c, line);
            if (code / 100 != 2) {
                ++misses;
                continue;
            }
            misses = 0;
            readTextResponse(c, block);
            out.articles.add(n, subjectFromHead(block), isRead(request.readRanges, n));
            drainTextResponse(c, block);
        }
        out.articles.reverse();
    }
};

// "Subject:" at the start of a header line: another header that ends in
// "Subject:" (X-Original-Subject:) comes first in some articles.
size_t subjectHeader(std::string_view block) {
    if (block.substr(0, 8) == "Subject:") return 0;
    size_t at = block.find("\r\nSubject:");
    return at == std::string_view::npos ? at : at + 2;
}

} // namespace

std::string subjectFromHead(std::string_view block) {
    size_t at = subjectHeader(block);
    if (at == std::string_view::npos) return "No Subject line";
    size_t from = block.find_first_not_of(' ', at + 8);
    size_t end = block.find("\r\n", at);
    if (from == std::string_view::npos || from > end) return "";
    return std::string(block.substr(from, end == std::string_view::npos ? end : end - from));
}

GroupLoad loadGroup(Connection& c, const GroupRequest& request) {
    GroupLoad out;
    out.code = selectGroup(c, request.name, out.statusLine);
    std::optional<GroupReply> reply = parseGroupReply(out.statusLine);
    if (out.code != 211 || !reply) return out;
    Builder b{c, request, out, reply->first, reply->last};
    ArticleNumber from = reply->first;
    if (request.onlyUnread) skipLeadingReadRange(request.readRanges, from);
    std::string line;
    if (!sendCommand(c, "xhdr subject " + std::to_string(from) + "-" + std::to_string(reply->last) +
                            "\r\n"))
        return out;
    int code = readStatusLine(c, line);
    // Only these replies announce a block; anything else (a refusal, or a
    // reply that makes no sense here) has none to wait for.
    if (code == 221 || code == 225)
        b.byXhdr();
    else if (ok(c))
        b.byHead(from);
    out.articles.shrink();
    return out;
}
