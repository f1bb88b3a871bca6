// Commands sent ahead of their replies. Nothing here is sent again on its
// own: only the caller knows which commands are still unanswered.
#include "nntp/nntp.h"
#include "nntp/private.h"

namespace {

void lost(Connection& c) {
    failConnection(c, NetError::lost, "news server closed the connection\n");
}

} // namespace

bool sendAhead(Connection& c, std::string_view bytes) {
    if (c.error != NetError::none) return false;
    if (sendAll(c, bytes)) return true;
    lost(c);
    return false;
}

int readReply(Connection& c, std::string& line) {
    c.responseTruncated = false;
    int code = readLine(c, line);
    if (c.error == NetError::none && c.peerClosed) lost(c);
    return c.error == NetError::none ? code : 0;
}

bool reconnect(Connection& c) {
    c.error = NetError::none;
    c.errorText.clear();
    // The caller selects its groups itself: no GROUP on its behalf.
    c.selectedGroup.clear();
    c.openCommand.clear();
    if (reopen(c) && c.error == NetError::none) return true;
    lost(c);
    return false;
}

bool logInAgain(Connection& c) {
    return logIn(c);
}
