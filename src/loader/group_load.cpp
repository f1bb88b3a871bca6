// The one header-list builder, for both connections.
#include <algorithm>
#include <limits>

#include "loader/loader.h"
#include "loader/private.h"

namespace {

// After this many missing articles in a row the HEAD walk gives up: a
// range of 2^31 numbers is never walked one command at a time.
constexpr ArticleNumber headMissLimit = 1000;
// The first portion of a list handed over as it comes: more than a
// screenful of subject lines, small enough to arrive at once.
constexpr size_t firstPortionBytes = 16384;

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
    ArticleNumber first = 0, last = 0, from = 0;
    const PortionSink* sink = nullptr;

    // A reply asked from further back (the pipelined loader asks before it
    // knows GROUP's range) lists exactly what the range holds.
    bool wanted(ArticleNumber n) const { return n >= std::max(first, from) && n <= last; }

    void take(const Overview& o, bool overview) {
        bool read = isRead(request.readRanges, o.number);
        if (read && request.onlyUnread) return;
        if (overview)
            out.articles.add(o, read);
        else
            out.articles.add(o.number, o.subject, read);
    }

    // XHDR's lines, or with `format` the overview's. A reply longer than
    // the range allows is no honest reply: the rest is not read, and the
    // connection is closed so that it starts afresh.
    void byBlock(const OverviewFormat* format) {
        std::string block;
        // 0..2^63-1 holds one number more than an ArticleNumber counts.
        ArticleNumber room =
            std::min(last - first, std::numeric_limits<ArticleNumber>::max() - 1) + 1;
        std::vector<ArticleNumber> listed;
        do {
            bool early = sink && listed.empty();
            readTextResponse(c, block, early ? firstPortionBytes : textBlockCap);
            forEachLine(block, [&](std::string_view line) {
                Overview o;
                bool parsed = format ? parseOverviewLine(line, *format, o)
                                     : splitXhdrLine(line, o.number, o.subject);
                if (!parsed || !wanted(o.number)) return true;
                if (room-- <= 0) return false;
                listed.push_back(o.number);
                take(o, format != nullptr);
                return true;
            });
            if (room < 0) {
                closeConnection(c);
                break;
            }
            if (sink && c.responseTruncated && ok(c) && !out.articles.empty()) handOver();
        } while (c.responseTruncated && ok(c));
        out.articles.sortByNumber();
        markGone(listed);
    }

    void handOver() {
        (*sink)(std::move(out.articles), !out.continued);
        out.articles = ArticleList();
        out.continued = true;
    }

    // Numbers missing between two listed articles are gone from the
    // server; each run is one range. Below `from` nothing was asked for:
    // a list grown past its last number has its articles there.
    void markGone(std::vector<ArticleNumber>& listed) {
        if (!request.onlyUnread) return;
        std::sort(listed.begin(), listed.end());
        ArticleNumber previous = std::max(first, from - 1);
        for (ArticleNumber n : listed) {
            if (n - 1 > previous) out.gone.push_back({previous + 1, n - 1});
            previous = std::max(previous, n);
        }
    }

    void byHead() {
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

std::optional<GroupRange> groupRange(const GroupRequest& request, const GroupLoad& load) {
    std::optional<GroupReply> reply = parseGroupReply(load.statusLine);
    if (load.code != 211 || !reply) return std::nullopt;
    GroupRange range{reply->first, reply->last, reply->first};
    if (request.onlyUnread) skipLeadingReadRange(request.readRanges, range.from);
    if (request.after > 0) range.from = std::max(range.from, request.after + 1);
    return range;
}

ArticleNumber subjectsFromStart(const GroupRequest& request) {
    ArticleNumber from = 1;
    if (request.onlyUnread) skipLeadingReadRange(request.readRanges, from);
    return from;
}

bool takeHeaders(Connection& c, const GroupRequest& request, const GroupRange& range, int code,
                 GroupLoad& out, const PortionSink* sink) {
    // Only these replies announce a block; anything else (a refusal, or a
    // reply that makes no sense here) has none to wait for.
    if (code != 221 && code != 224 && code != 225) return ok(c);
    Builder b{c, request, out, range.first, range.last, range.from, sink};
    b.byBlock(code == 224 ? &overviewSupport(c).format : nullptr);
    return false;
}

bool headWanted(const GroupRequest& request, const GroupRange& range) {
    ArticleNumber low = std::max<ArticleNumber>(range.from, 1);
    if (range.last < low) return false;
    if (!request.onlyUnread) return true;
    // Walks down the read ranges, not the numbers: a range can be huge.
    const std::vector<ReadRange>& read = request.readRanges;
    for (ArticleNumber n = range.last; n >= low;) {
        auto after =
            std::upper_bound(read.begin(), read.end(), n,
                             [](ArticleNumber v, const ReadRange& r) { return v < r.low; });
        if (after == read.begin() || n > (after - 1)->high) return true;
        n = (after - 1)->low - 1;
    }
    return false;
}

GroupLoad loadGroup(Connection& c, const GroupRequest& request) {
    GroupLoad out;
    out.code = selectGroup(c, request.name, out.statusLine);
    std::optional<GroupRange> range = groupRange(request, out);
    if (!range || range->from > range->last) return out;
    HeaderSource source = askOverview(c).source;
    if (!ok(c) || !sendCommand(c, headerCommand(source, range->from, range->last))) return out;
    std::string line;
    int code = readStatusLine(c, line);
    if (overviewRefused(source, code)) {
        overviewSupport(c).source = HeaderSource::xhdr;
        if (!sendCommand(c, headerCommand(HeaderSource::xhdr, range->from, range->last)))
            return out;
        code = readStatusLine(c, line);
    }
    if (takeHeaders(c, request, *range, code, out))
        Builder{c, request, out, range->first, range->last, range->from}.byHead();
    out.articles.shrink();
    return out;
}
