// Whether the groups an article goes to take posts, asked of the server
// (LIST ACTIVE) before the editor opens: otherwise a group closed to
// posting is only refused once the user has written the whole text.
#include <algorithm>
#include <map>

#include "compose/private.h"
#include "console/console.h"
#include "nntp/nntp.h"

namespace {

// NNTP's longest command line, CR LF included.
constexpr size_t maxCommandLine = 512;

bool isListBlank(char c) {
    return c == ',' || c == ' ' || c == '\t';
}

// A name with a wildmat character would ask for other groups than itself;
// no such group can exist on a server.
bool isPlainName(const std::string& name) {
    return name.find_first_of("*?[]\\!") == std::string::npos;
}

std::string joinedNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The status line of LIST ACTIVE, or 0 with the connection's error set.
int askStatus(const std::string& command, std::map<std::string, char>& status, std::string& line) {
    if (!sendCommand(foregroundConnection, command)) return 0;
    int code = readStatusLine(foregroundConnection, line);
    if (code != 215) return code;
    std::string block;
    do {
        readTextResponse(foregroundConnection, block);
        takeActiveLines(block, status);
    } while (foregroundConnection.responseTruncated);
    return foregroundConnection.error == NetError::none ? code : 0;
}

// Why the server's answer keeps the text from being written; empty when
// the post may go on, nothing when the connection failed.
std::optional<std::string> askServer(const std::vector<std::string>& groups) {
    std::map<std::string, char> status;
    for (const std::string& command : activeCommands(groups)) {
        std::string line;
        int code = askStatus(command, status, line);
        if (code == 0) return std::nullopt;
        // A server from before LIST ACTIVE knows no such command; it
        // refuses wrong groups after the text, as it always has.
        if (code / 100 == 5) return "";
        if (code != 215)
            return "The news server cannot say whether " + joinedNames(groups) + " takes posts:\n" +
                   line + "\n";
    }
    return postingRefusal(groups, status);
}

} // namespace

std::vector<std::string> newsgroupNames(std::string_view value) {
    std::vector<std::string> names;
    size_t at = 0;
    while (at < value.size()) {
        while (at < value.size() && isListBlank(value[at]))
            ++at;
        size_t end = at;
        while (end < value.size() && !isListBlank(value[end]))
            ++end;
        std::string name(value.substr(at, end - at));
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
        at = end;
    }
    return names;
}

std::vector<std::string> activeCommands(const std::vector<std::string>& groups) {
    const std::string verb = "LIST ACTIVE ";
    std::vector<std::string> commands;
    std::string pattern;
    auto flush = [&] {
        if (!pattern.empty()) commands.push_back(verb + pattern + "\r\n");
        pattern.clear();
    };
    for (const std::string& g : groups) {
        if (!isPlainName(g) || verb.size() + g.size() + 2 > maxCommandLine) continue;
        if (verb.size() + pattern.size() + 1 + g.size() + 2 > maxCommandLine) flush();
        pattern += (pattern.empty() ? "" : ",") + g;
    }
    flush();
    return commands;
}

void takeActiveLines(std::string_view block, std::map<std::string, char>& status) {
    forEachLine(block, [&](std::string_view line) {
        if (!line.empty() && line[0] == '.') line.remove_prefix(1); // dot-stuffed
        // "name high low status": the status is the fourth word.
        std::string_view words[4];
        size_t count = 0, at = 0;
        while (count < 4 && at < line.size()) {
            size_t end = std::min(line.find_first_of(" \t", at), line.size());
            if (end > at) words[count++] = line.substr(at, end - at);
            at = end + 1;
        }
        if (count == 4) status.emplace(std::string(words[0]), words[3][0]);
        return true;
    });
}

std::string postingRefusal(const std::vector<std::string>& groups,
                           const std::map<std::string, char>& status) {
    std::vector<std::string> missing;
    for (const std::string& g : groups) {
        auto found = status.find(g);
        if (found == status.end()) {
            missing.push_back(g);
            continue;
        }
        // n and x: the server takes articles for the group from its peers
        // at most, never from its readers.
        if (found->second == 'n' || found->second == 'x')
            return "Posting to " + g + " is not allowed: the news server takes no posts to it.\n";
    }
    // An article goes to the groups the server carries; it drops the others.
    if (missing.size() < groups.size()) return "";
    return "The news server does not carry " + joinedNames(missing) + ": nothing can be posted " +
           (missing.size() == 1 ? "there" : "to them") + ".\n";
}

bool groupsTakePosts(std::string_view newsgroups) {
    std::vector<std::string> groups = newsgroupNames(newsgroups);
    if (groups.empty()) return true;
    // A failed connection has its own message and handling.
    std::optional<std::string> why = askServer(groups);
    if (!why) return false;
    if (why->empty()) return true;
    print(*why + "Press any key.\n");
    waitForKey();
    return false;
}
