// A group loaded by the one header-list builder over a connection whose
// bytes arrive in pieces: GROUP's reply, an XHDR status line the input
// picks and any block after it (or, without XHDR, any HEAD replies).
// Whatever the server sends, the list holds only numbers inside GROUP's
// first..last, ascending, each once, no more than the range holds; the
// ranges found gone lie inside the range, apart from each other and from
// every article the server listed; velk asks only for numbers inside the
// range. A complete XHDR block gives exactly the articles it lists, each
// with its subject, and each entry draws in its 79 columns.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <clocale>
#include <limits>
#include <map>
#include <unistd.h>

#include "fuzz_support.h"
#include "loader/loader.h"

namespace {

constexpr ArticleNumber largest = std::numeric_limits<ArticleNumber>::max();
// Long lines past the cap are shortened on purpose; a block with one
// cannot be compared line by line.
constexpr size_t lineLimit = receiveSize * 8;
const int xhdrCodes[] = {221, 225, 221, 200, 381, 420, 500, 480};

struct Case {
    ArticleNumber first = 0, last = 0;
    GroupRequest request;
    bool refused = false;  // GROUP answers 411
    bool complete = false; // the block ends with a terminating line
    int xhdrCode = 221;
    std::string block;

    // How many numbers the range holds, without overflowing.
    unsigned long long room() const {
        return last < first ? 0 : static_cast<unsigned long long>(last - first) + 1;
    }
    bool inside(ArticleNumber n) const { return n >= first && n <= last; }
};

// Read ranges end below the largest number: velk marks nothing past it.
ArticleNumber plus(ArticleNumber n, ArticleNumber more) {
    return n >= largest - 1 - more ? largest - 1 : n + more;
}

Case readCase(FuzzedDataProvider& in) {
    Case k;
    uint8_t flags = in.ConsumeIntegral<uint8_t>();
    k.request.name = "fuzz.group";
    k.request.onlyUnread = flags & 1;
    k.refused = (flags & 2) != 0;
    k.complete = (flags & 4) != 0;
    k.xhdrCode = xhdrCodes[in.ConsumeIntegralInRange<size_t>(0, std::size(xhdrCodes) - 1)];
    // Mostly the small numbers a block spells; sometimes anything at all.
    if (flags & 8) {
        k.first = in.ConsumeIntegralInRange<ArticleNumber>(0, largest);
        k.last = in.ConsumeIntegralInRange<ArticleNumber>(0, largest);
    } else {
        k.first = in.ConsumeIntegralInRange<ArticleNumber>(0, 20);
        k.last = k.first + in.ConsumeIntegralInRange<ArticleNumber>(-1, 2000);
    }
    for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0; --n) {
        ArticleNumber low = plus(k.first, in.ConsumeIntegralInRange<ArticleNumber>(0, 100));
        markRead(k.request.readRanges, low,
                 plus(low, in.ConsumeIntegralInRange<ArticleNumber>(0, 50)));
    }
    int repeat = (flags & 16) ? in.ConsumeIntegralInRange<int>(1, 250) : 1;
    std::string payload = in.ConsumeRemainingBytesAsString();
    for (int i = 0; i < repeat; ++i)
        k.block += payload;
    if (k.complete) k.block += "\r\n.\r\n";
    return k;
}

std::string stream(const Case& k) {
    std::string s =
        k.refused ? "411 no such group\r\n"
                  : "211 " + std::to_string(std::min<unsigned long long>(k.room(), largest)) + " " +
                        std::to_string(k.first) + " " + std::to_string(k.last) + " fuzz.group\r\n";
    return s + std::to_string(k.xhdrCode) + " subject follows\r\n" + k.block;
}

// The lines forEachLine hands out, put back with their CR LF, are the
// block's start; what follows them is the terminating line or a line
// without CR LF.
void checkLines(std::string_view block) {
    size_t at = 0;
    forEachLine(block, [&](std::string_view line) {
        fuzz::check(line.data() == block.data() + at, "a line out of place");
        fuzz::check(line.find("\r\n") == std::string_view::npos, "a line with CR LF inside");
        fuzz::check(line != ".", "the terminating line was handed out");
        fuzz::check(block.substr(at + line.size(), 2) == "\r\n", "a line without its CR LF");
        at += line.size() + 2;
        return true;
    });
    std::string_view rest = block.substr(at);
    fuzz::check(rest.substr(0, 3) == ".\r\n" || rest.find("\r\n") == std::string_view::npos,
                "forEachLine stopped early");
}

void checkList(const Case& k, const GroupLoad& load) {
    const ArticleList& list = load.articles;
    fuzz::check(list.size() <= k.room(), "more entries than the range holds");
    for (size_t i = 0; i < list.size(); ++i) {
        ArticleNumber n = list[i].number;
        fuzz::check(k.inside(n), "an entry outside first..last");
        fuzz::check(i == 0 || list[i - 1].number < n, "entries not ascending, or one twice");
        bool read = isRead(k.request.readRanges, n);
        fuzz::check(k.request.onlyUnread ? !read : list[i].read == read, "an entry's read state");
    }
    std::vector<ArticleNumber> numbers;
    for (size_t i = 0; i < list.size(); ++i)
        numbers.push_back(list[i].number);
    for (size_t i = 0; i < load.gone.size(); ++i) {
        const ReadRange& r = load.gone[i];
        fuzz::check(r.low <= r.high && k.inside(r.low) && k.inside(r.high),
                    "a range gone outside first..last");
        fuzz::check(i == 0 || load.gone[i - 1].high < r.low, "ranges gone overlap");
        auto at = std::lower_bound(numbers.begin(), numbers.end(), r.low);
        fuzz::check(at == numbers.end() || *at > r.high, "an entry inside a range gone");
    }
}

// The articles a complete block lists inside the range, the first line of
// each number counting, up to as many as the range holds.
std::map<ArticleNumber, std::string_view> listedArticles(const Case& k, bool& comparable) {
    std::map<ArticleNumber, std::string_view> listed;
    unsigned long long taken = 0;
    comparable = true;
    forEachLine(k.block, [&](std::string_view line) {
        comparable = comparable && line.size() + 2 <= lineLimit;
        size_t blank = line.find(' ');
        ArticleNumber n;
        if (!parseArticleNumber(line.substr(0, blank), n) || !k.inside(n)) return true;
        if (taken++ == k.room()) return false;
        std::string_view subject = blank == std::string_view::npos ? "" : line.substr(blank + 1);
        listed.emplace(n, subject);
        return true;
    });
    return listed;
}

void compareWithBlock(const Case& k, const GroupLoad& load) {
    bool comparable;
    std::map<ArticleNumber, std::string_view> listed = listedArticles(k, comparable);
    if (!comparable) return;
    for (const ReadRange& r : load.gone) {
        // The leading read range is not asked for again (the pipelined
        // loader asks from its end): what it holds is read already, and
        // marking it gone changes nothing.
        auto at = listed.lower_bound(r.low);
        while (at != listed.end() && at->first <= r.high && k.request.onlyUnread &&
               isRead(k.request.readRanges, at->first))
            ++at;
        fuzz::check(at == listed.end() || at->first > r.high, "a listed article taken as gone");
    }
    size_t i = 0;
    for (const auto& [n, subject] : listed) {
        if (k.request.onlyUnread && isRead(k.request.readRanges, n)) continue;
        fuzz::check(i < load.articles.size() && load.articles[i].number == n,
                    "an article listed is missing");
        fuzz::check(subject.size() > 0xFFFF || load.articles.subject(load.articles[i]) == subject,
                    "an article with another subject");
        ++i;
    }
    fuzz::check(i == load.articles.size(), "an article nobody listed");
}

// What velk sent: GROUP, one XHDR for a range inside first..last, then
// only HEADs of numbers inside it, descending.
void checkCommands(const Case& k, std::string_view sent) {
    ArticleNumber previous = -1;
    size_t at = 0;
    for (int i = 0; at < sent.size(); ++i) {
        size_t end = sent.find("\r\n", at);
        fuzz::check(end != std::string_view::npos, "a command without its line end");
        std::string_view command = sent.substr(at, end - at);
        at = end + 2;
        if (i == 0) {
            fuzz::check(command == "GROUP fuzz.group", "the first command is not GROUP");
            continue;
        }
        if (i == 1) {
            fuzz::check(command.substr(0, 13) == "xhdr subject ", "XHDR does not follow GROUP");
            command.remove_prefix(13);
            size_t dash = command.find('-');
            ArticleNumber from, to;
            fuzz::check(parseArticleNumber(command.substr(0, dash), from) &&
                            dash != std::string_view::npos &&
                            parseArticleNumber(command.substr(dash + 1), to),
                        "XHDR without its range");
            fuzz::check(from >= k.first && to == k.last, "XHDR for another range");
            continue;
        }
        fuzz::check(command.substr(0, 5) == "HEAD ", "a command other than HEAD");
        ArticleNumber n;
        fuzz::check(parseArticleNumber(command.substr(5), n) && k.inside(n) &&
                        (previous < 0 || n < previous),
                    "HEAD outside the range, or not descending");
        previous = n;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::trapExits();
    // Display widths are those of a UTF-8 terminal.
    setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    uint32_t seed = in.ConsumeIntegral<uint32_t>();
    bool background = in.ConsumeBool();
    Case k = readCase(in);
    checkLines(k.block);

    fuzz::PieceServer server(fuzz::cutIntoPieces(stream(k), seed, receiveSize));
    Connection c(background);
    // The builder closes a connection whose reply runs past the range; the
    // server keeps its own end.
    c.fd = dup(server.readerFd());
    // A server without an overview: XHDR is what is asked.
    setHeaderSource(c, HeaderSource::xhdr);
    GroupLoad load = loadGroup(c, k.request);
    closeConnection(c);
    std::string sent = server.finish();

    if (k.refused) {
        fuzz::check(load.code == 411 && load.articles.empty() && load.gone.empty(),
                    "a group refused has a list");
        return 0;
    }
    fuzz::check(load.code == 211, "GROUP's reply code");
    checkList(k, load);
    checkCommands(k, sent);
    if (k.complete && (k.xhdrCode == 221 || k.xhdrCode == 225)) compareWithBlock(k, load);
    for (size_t i = 0; i < load.articles.size(); ++i) {
        const HeaderEntry& e = load.articles[i];
        fuzz::checkEntry(load.articles, e, load.articles.subject(e));
    }
    return 0;
}
