// Opening an article of a group the user's connection has not selected:
// GROUP and ARTICLE go out together, so that the first article of a group
// costs one round trip, as every other one does.
#include "nntp/nntp.h"
#include "nntp/private.h"

namespace {

// What answered an ARTICLE sent for a group that was then not selected
// (another group's article, or none) is read and dropped.
void skipArticle(Connection& c, int code) {
    if (code < 220 || code > 223) return;
    std::string block;
    readTextResponse(c, block);
    drainTextResponse(c, block);
}

// Both commands written at once. -1 when the connection was found closed,
// the article asked for a login or the group's was given: the caller goes
// one command at a time, whose reads reopen and log in.
int bothTogether(Connection& c, const std::string& group, ArticleNumber number, std::string& line,
                 bool& groupRefused) {
    std::string commands = "GROUP " + group + "\r\nARTICLE " + std::to_string(number) + "\r\n";
    c.error = NetError::none;
    c.errorText.clear();
    c.responseTruncated = false;
    if (!settleArticleAhead(c)) return 0;
    c.selectedGroup.clear();
    c.openCommand.clear();
    c.resendable = false;
    if (!sendAll(c, commands)) return -1;
    int code = readLine(c, line);
    if (c.peerClosed && line.empty()) return -1;
    std::string articleLine;
    int article = c.peerClosed ? 0 : readLine(c, articleLine);
    if (c.peerClosed) {
        lostDuringBlock(c);
        return 0;
    }
    if (c.error != NetError::none) return 0;
    if (code == 211) {
        c.selectedGroup = group;
        if (article == 480) return -1;
        line = articleLine;
        return article;
    }
    skipArticle(c, article);
    if (code == 480 && c.error == NetError::none && logIn(c)) return -1;
    groupRefused = true;
    return c.error == NetError::none ? code : 0;
}

} // namespace

int openArticle(Connection& c, const std::string& group, ArticleNumber number, std::string& line,
                bool& groupRefused) {
    groupRefused = false;
    // A name too long for a command is refused by useGroup without asking.
    if (c.selectedGroup != group && group.size() + 8 <= maxSend) {
        int code = bothTogether(c, group, number, line, groupRefused);
        if (code >= 0) return code;
    }
    int code = useGroup(c, group, line);
    if (code != 211) {
        groupRefused = c.error == NetError::none;
        return code;
    }
    return requestArticle(c, number, line);
}
