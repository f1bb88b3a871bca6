#include "app/login.h"

#include "console/console.h"
#include "files/files.h"
#include "nntp/nntp.h"

namespace {

std::string serverName;
bool fileTried = false;

// The host alone: no scheme, no port.
std::string hostOf(std::string_view server) {
    if (server.rfind("nntps://", 0) == 0) server.remove_prefix(8);
    return splitServerName(server).host;
}

bool askForLogin(std::string& user, std::string& password, const std::string& complaint) {
    if (complaint.empty() && !fileTried) {
        fileTried = true;
        if (loginFromFile(serverName, user, password)) return true;
    }
    if (consoleActive()) {
        clearScreen(plainColor);
        showCursorAt(2, 0);
    }
    if (!complaint.empty()) print("The news server refused the login: " + complaint + "\n");
    print("Enter user name -->");
    user = readLine(255);
    // Where TLS was asked for, velk never gets here without it.
    if (!foregroundConnection.tls) print("The connection is not encrypted.\n");
    password = readSecret("Enter password -->", 255);
    return !user.empty();
}

// The file holds a password: only a regular file of the user's own that
// no one else may read is used. A FIFO or a device is never opened in a way
// that could block start-up.
bool readAuthFile(const std::string& path, std::string& text) {
    std::string problem;
    if (readPrivateFile(path, text, problem)) return true;
    print(problem);
    return false;
}

struct AuthLine {
    std::string_view server, user, password;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view nextWord(std::string_view& rest) {
    size_t i = 0;
    while (i < rest.size() && isBlank(rest[i]))
        ++i;
    size_t end = i;
    while (end < rest.size() && !isBlank(rest[end]))
        ++end;
    std::string_view word = rest.substr(i, end - i);
    rest.remove_prefix(end);
    return word;
}

// "server user password": the password is the rest of the line after the
// blanks that follow the user, blanks inside and at its end included; only
// the line end (LF, or CR LF) is not part of it.
AuthLine authLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    AuthLine out;
    out.server = nextWord(line);
    out.user = nextWord(line);
    size_t from = 0;
    while (from < line.size() && isBlank(line[from]))
        ++from;
    out.password = line.substr(from);
    return out;
}

} // namespace

bool loginFromFile(std::string_view server, std::string& user, std::string& password) {
    std::string path = etcPath("news.auth"), text;
    if (!readAuthFile(path, text)) return false;
    for (std::string_view rest = text; !rest.empty();) {
        size_t end = rest.find('\n');
        AuthLine line = authLine(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.password.empty()) continue;
        if (line.server == server || line.server == hostOf(server)) {
            user = line.user;
            password = line.password;
            return true;
        }
    }
    user.clear();
    password.clear();
    return false;
}

void useLoginFor(const std::string& server) {
    serverName = server;
    setCredentialSource(askForLogin);
}
