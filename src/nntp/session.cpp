// What follows a connect: greeting, STARTTLS, MODE READER and the login,
// at start and whenever a dropped connection is opened again.
#include <mutex>
#include <unistd.h>

#include "nntp/nntp.h"
#include "nntp/private.h"
#include "nntp/transport.h"

namespace {

CredentialSource credentialSource = nullptr;
// Kept in memory only, for the other connection and for reconnects.
std::mutex credentialLock;
std::string knownUser, knownPassword;
bool loggedIn = false;

bool offersStartTls(Connection& c) {
    std::string line, block;
    if (!sendAll(c, "CAPABILITIES\r\n") || readLine(c, line) / 100 != 1) return false;
    readTextResponse(c, block);
    drainTextResponse(c, block);
    return block.find("\r\nSTARTTLS\r\n") != std::string::npos ||
           block.rfind("STARTTLS\r\n", 0) == 0;
}

bool secure(Connection& c) {
    TlsMode mode = tlsMode();
    if (mode != TlsMode::startTls && mode != TlsMode::require) return true;
    if (!offersStartTls(c)) {
        if (mode != TlsMode::require) return true;
        failConnection(
            c, NetError::tls,
            "The news server does not offer STARTTLS, and VELKTLS=require asks for it.\n");
        return false;
    }
    std::string line;
    if (!sendAll(c, "STARTTLS\r\n") || readLine(c, line) != 382) {
        failConnection(c, NetError::tls, "The news server refused STARTTLS: " + line + "\n");
        return false;
    }
    return startTls(c);
}

// MODE READER's answer is read, not judged: servers that also take feeds
// need it, and it ends the server's wait for a first command.
void modeReader(Connection& c) {
    std::string ignored;
    if (sendAll(c, "MODE READER\r\n")) readLine(c, ignored);
}

bool hasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

// The known login, or a new one from the source; false when none.
bool credentials(Connection& c, std::string& user, std::string& password,
                 const std::string& complaint) {
    {
        std::lock_guard<std::mutex> g(credentialLock);
        if (complaint.empty() && !knownUser.empty()) {
            user = knownUser;
            password = knownPassword;
            return true;
        }
    }
    // Only the user's thread may ask; the loader uses what is known.
    if (c.background || !credentialSource) return false;
    return credentialSource(user, password, complaint) && !hasLineBreak(user) &&
           !hasLineBreak(password);
}

bool tryLogIn(Connection& c, const std::string& user, const std::string& password,
              std::string& answer) {
    int code = 0;
    if (sendAll(c, "AUTHINFO USER " + user + "\r\n")) code = readLine(c, answer);
    if (code == 381 && sendAll(c, "AUTHINFO PASS " + password + "\r\n")) code = readLine(c, answer);
    return code == 281;
}

} // namespace

void setCredentialSource(CredentialSource source) {
    credentialSource = source;
}

bool logIn(Connection& c) {
    c.loggingIn = true;
    bool ok = logInAsked(c);
    c.loggingIn = false;
    return ok;
}

bool logInAsked(Connection& c) {
    std::string complaint;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string user, password, answer;
        if (!credentials(c, user, password, complaint)) {
            if (c.background)
                failConnection(c, NetError::refused,
                               "The news server asks for a login: put it in news.auth.\n");
            return false;
        }
        if (tryLogIn(c, user, password, answer)) {
            std::lock_guard<std::mutex> g(credentialLock);
            knownUser = user;
            knownPassword = password;
            loggedIn = true;
            return true;
        }
        complaint = answer.empty() ? "no answer" : answer;
        std::lock_guard<std::mutex> g(credentialLock);
        knownUser.clear();
        knownPassword.clear();
    }
    failConnection(c, NetError::refused, "The news server refused the login three times.\n");
    return false;
}

std::string greetServer() {
    std::string first, second;
    int code = readLine(foregroundConnection, first);
    readLine(backgroundConnection, second);
    for (Connection* c : {&foregroundConnection, &backgroundConnection}) {
        if (!secure(*c)) return second;
        modeReader(*c);
    }
    // A probe that every server answers without a group: 480 means that
    // nothing works before a login.
    std::string answer;
    if (code != 480 && sendAll(foregroundConnection, "STAT\r\n"))
        code = readLine(foregroundConnection, answer);
    if (code == 480 && logIn(foregroundConnection)) logIn(backgroundConnection);
    return second;
}

bool reopen(Connection& c) {
    int fd = connectAgain();
    if (fd < 0) return false;
    {
        std::unique_lock<std::mutex> g(connectionLock, std::defer_lock);
        if (c.background) g.lock();
        transportClose(c);
        int old = c.fd.exchange(fd);
        if (old >= 0) close(old);
        c.pending.clear();
        c.pendingStart = 0;
    }
    if (tlsMode() == TlsMode::implicit && !startTls(c)) return false;
    std::string line;
    if (readLine(c, line) == 0) return false;
    if (!secure(c)) return false;
    modeReader(c);
    bool known;
    {
        std::lock_guard<std::mutex> g(credentialLock);
        known = loggedIn;
    }
    if (known && !logIn(c)) return false;
    bool selectsItself = c.openCommand.rfind("GROUP ", 0) == 0;
    if (!c.selectedGroup.empty() && !selectsItself &&
        sendAll(c, "GROUP " + c.selectedGroup + "\r\n"))
        readLine(c, line);
    return true;
}
