// What follows a connect: greeting, MODE READER, STARTTLS and the login,
// at start and whenever a dropped connection is opened again.
#include <mutex>
#include <unistd.h>

#include "nntp/nntp.h"
#include "nntp/private.h"
#include "nntp/transport.h"

namespace {

CredentialSource credentialSource = nullptr;
LoginRelay loginRelay = nullptr;
// Kept in memory only, for the other connection and for reconnects.
std::mutex credentialLock;
std::string knownUser, knownPassword;
bool loggedIn = false;

// MODE READER's answer is read, not judged: servers that also take feeds
// need it, and it ends the server's wait for a first command.
void modeReader(Connection& c) {
    std::string ignored;
    if (sendAll(c, "MODE READER\r\n")) readLine(c, ignored);
}

// The server's capability list as a block of lines (empty when the server
// does not answer 101).
std::string capabilities(Connection& c) {
    std::string line, block;
    if (!sendAll(c, "CAPABILITIES\r\n") || readLine(c, line) / 100 != 1) return "";
    readTextResponse(c, block);
    drainTextResponse(c, block);
    return "\r\n" + block;
}

bool hasCapability(const std::string& list, const std::string& name) {
    return list.find("\r\n" + name + "\r\n") != std::string::npos ||
           list.find("\r\n" + name + " ") != std::string::npos;
}

// RFC 4642: the capabilities are asked in reader mode (a mode-switching
// server lists STARTTLS only there) and asked again over TLS, forgetting
// what was learnt in clear.
bool secure(Connection& c) {
    TlsMode mode = tlsMode();
    if (mode != TlsMode::startTls && mode != TlsMode::require) return true;
    if (!hasCapability(capabilities(c), "STARTTLS")) {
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
    // Bytes after 382 did not come over TLS, yet would be read as if they
    // had: someone on the path may be injecting replies.
    if (c.pendingStart < c.pending.size()) {
        failConnection(c, NetError::tls,
                       "The news server sent more after agreeing to STARTTLS, before the "
                       "TLS handshake: someone may be tampering with the connection.\n");
        return false;
    }
    if (!startTls(c)) return false;
    if (hasCapability(capabilities(c), "MODE-READER")) modeReader(c);
    return true;
}

bool knownLogin(std::string& user, std::string& password) {
    std::lock_guard<std::mutex> g(credentialLock);
    if (knownUser.empty()) return false;
    user = knownUser;
    password = knownPassword;
    return true;
}

bool hasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

// The known login, or a new one from the source; false when none.
bool credentials(Connection& c, std::string& user, std::string& password,
                 const std::string& complaint) {
    if (complaint.empty() && knownLogin(user, password)) return true;
    // Only the user's thread may ask: the loader has it asked there and
    // then uses what is known.
    if (c.background)
        return complaint.empty() && loginRelay && loginRelay() && knownLogin(user, password);
    if (!credentialSource) return false;
    return credentialSource(user, password, complaint) && !hasLineBreak(user) &&
           !hasLineBreak(password);
}

// The status code of the last answer.
int tryLogIn(Connection& c, const std::string& user, const std::string& password,
             std::string& answer) {
    int code = 0;
    if (sendAll(c, "AUTHINFO USER " + user + "\r\n")) code = readLine(c, answer);
    if (code == 381 && sendAll(c, "AUTHINFO PASS " + password + "\r\n")) code = readLine(c, answer);
    return code;
}

} // namespace

void setCredentialSource(CredentialSource source) {
    credentialSource = source;
}

void setLoginRelay(LoginRelay relay) {
    loginRelay = relay;
}

bool logIn(Connection& c) {
    c.loggingIn = true;
    bool ok = logInAsked(c);
    c.loggingIn = false;
    return ok;
}

bool logInAsked(Connection& c) {
    if (tlsMode() != TlsMode::none && !c.tls) {
        failConnection(c, NetError::tls,
                       "The news server asks for a login, but the connection is not "
                       "encrypted: VELKTLS asks for TLS, so the password is not sent.\n");
        return false;
    }
    std::string complaint;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string user, password, answer;
        if (!credentials(c, user, password, complaint)) {
            if (c.background)
                failConnection(c, NetError::refused,
                               "The news server asks for a login: put it in news.auth.\n");
            return false;
        }
        int code = tryLogIn(c, user, password, answer);
        // 502: this server takes no login from us; asking again is no use.
        if (code == 502) {
            failConnection(c, NetError::refused,
                           "The news server refused the login: " + answer + "\n");
            return false;
        }
        if (code == 281) {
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
    std::string first, second, ignored;
    int code = readLine(foregroundConnection, first);
    readLine(backgroundConnection, second);
    // Both connections wait for their MODE READER in the same round trip.
    bool asked[2] = {sendAll(foregroundConnection, "MODE READER\r\n"),
                     sendAll(backgroundConnection, "MODE READER\r\n")};
    if (asked[0]) readLine(foregroundConnection, ignored);
    if (asked[1]) readLine(backgroundConnection, ignored);
    for (Connection* c : {&foregroundConnection, &backgroundConnection})
        if (!secure(*c)) return second;
    // No probe for a login: a 480 to the first real command on either
    // connection starts it, and a probe would cost a round trip.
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
        // A new connection owes no reply to what the old one was asked.
        c.ahead = {};
    }
    if (tlsMode() == TlsMode::implicit && !startTls(c)) return false;
    std::string line;
    if (readLine(c, line) == 0) return false;
    modeReader(c);
    if (!secure(c)) return false;
    bool known;
    {
        std::lock_guard<std::mutex> g(credentialLock);
        known = loggedIn;
    }
    if (known && !logIn(c)) return false;
    bool selectsItself = c.openCommand.rfind("GROUP ", 0) == 0;
    // The group is known selected again only when the server says so.
    if (!c.selectedGroup.empty() && !selectsItself &&
        !(sendAll(c, "GROUP " + c.selectedGroup + "\r\n") && readLine(c, line) == 211))
        c.selectedGroup.clear();
    return true;
}
