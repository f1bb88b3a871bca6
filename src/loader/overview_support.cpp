// Which header command a connection's server answers, learnt once from
// CAPABILITIES and LIST OVERVIEW.FMT. Each connection is used by one
// thread only, so each has its own record and no lock is needed.
#include "loader/private.h"

namespace {

OverviewSupport supports[2];

bool listsOver(std::string_view capabilities) {
    bool found = false;
    forEachLine(capabilities, [&](std::string_view line) {
        found = line == "OVER" || line.starts_with("OVER ");
        return !found;
    });
    return found;
}

// A whole block, or none when the reply announces none.
std::string blockAfter(Connection& c, int code, int expected) {
    std::string block;
    if (code != expected) return block;
    readTextResponse(c, block);
    if (c.responseTruncated) {
        std::string rest;
        drainTextResponse(c, rest);
    }
    return block;
}

// RFC 3977 servers list OVER; older ones with XOVER answer LIST
// OVERVIEW.FMT, which both name the field order with.
void learn(OverviewSupport& s, const std::string& capabilities, int formatCode,
           const std::string& format) {
    std::optional<OverviewFormat> order;
    if (formatCode == 215) order = parseOverviewFormat(format);
    s.format = order.value_or(OverviewFormat{});
    s.source = listsOver(capabilities) ? HeaderSource::over
               : order                 ? HeaderSource::xover
                                       : HeaderSource::xhdr;
}

} // namespace

OverviewSupport& overviewSupport(const Connection& c) {
    return supports[c.background ? 1 : 0];
}

void setHeaderSource(const Connection& c, HeaderSource source, OverviewFormat format) {
    overviewSupport(c) = {source, format};
}

const OverviewSupport& askOverview(Connection& c) {
    OverviewSupport& s = overviewSupport(c);
    if (s.source != HeaderSource::unknown) return s;
    std::string line;
    if (!sendCommand(c, "CAPABILITIES\r\n")) return s;
    std::string capabilities = blockAfter(c, readStatusLine(c, line), 101);
    if (c.error != NetError::none || !sendCommand(c, "LIST OVERVIEW.FMT\r\n")) return s;
    int code = readStatusLine(c, line);
    std::string format = blockAfter(c, code, 215);
    if (c.error == NetError::none) learn(s, capabilities, code, format);
    return s;
}

const char overviewQuestion[] = "CAPABILITIES\r\nLIST OVERVIEW.FMT\r\n";

bool takeOverviewAnswers(Connection& c, bool loginMayFollow) {
    std::string line;
    int capabilitiesCode = readReply(c, line);
    std::string capabilities = blockAfter(c, capabilitiesCode, 101);
    int code = readReply(c, line);
    std::string format = blockAfter(c, code, 215);
    if (c.error != NetError::none) return false;
    bool loginWanted = capabilitiesCode == 480 || code == 480;
    if (!loginWanted || !loginMayFollow) learn(overviewSupport(c), capabilities, code, format);
    return true;
}

std::string headerCommand(HeaderSource source, ArticleNumber from,
                          std::optional<ArticleNumber> last) {
    std::string range = std::to_string(from) + "-" + (last ? std::to_string(*last) : "");
    if (source == HeaderSource::over) return "OVER " + range + "\r\n";
    if (source == HeaderSource::xover) return "XOVER " + range + "\r\n";
    return "xhdr subject " + range + "\r\n";
}

bool overviewRefused(HeaderSource source, int code) {
    return (source == HeaderSource::over || source == HeaderSource::xover) && code >= 500 &&
           code <= 503;
}
