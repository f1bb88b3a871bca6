#include "app/login.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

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
    print("Enter password -->");
    password = readSecret(255);
    return !user.empty();
}

} // namespace

bool loginFromFile(std::string_view server, std::string& user, std::string& password) {
    std::string path = etcPath("news.auth");
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        print(path + " may be read by others, so velk does not use it (chmod 600 " + path + ").\n");
        return false;
    }
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        if (!(fields >> name >> user >> password)) continue;
        if (name == server || name == hostOf(server)) return true;
    }
    user.clear();
    password.clear();
    return false;
}

void useLoginFor(const std::string& server) {
    serverName = server;
    setCredentialSource(askForLogin);
}
