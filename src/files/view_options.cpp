// The user's choices of how the screens look (columns, and whatever view
// a key turns on or off), kept in news.opt in the ETC directory so that
// the next start shows the same: one "name on" or "name off" a line.
// Other lines of the file are kept as they are.
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/files.h"

namespace {

std::string readOptions() {
    std::string text;
    struct stat st;
    if (readRegularFile(etcPath("news.opt"), text, st) != FileRead::read) text.clear();
    return text;
}

// The line that starts at `at`, without its line end.
std::string_view lineAt(const std::string& text, size_t at) {
    std::string_view rest = std::string_view(text).substr(at);
    return rest.substr(0, rest.find('\n'));
}

// Where the line for `name` starts, npos when there is none.
size_t lineOf(const std::string& text, std::string_view name) {
    for (size_t at = 0; at < text.size();) {
        std::string_view line = lineAt(text, at);
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ' ')
            return at;
        at += line.size() + 1;
    }
    return std::string::npos;
}

// Written beside the file and renamed over it: a full disk leaves the old
// choices, never half a file.
bool replaceOptions(const std::string& text) {
    std::string path = etcPath("news.opt"), temporary = path + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = writeAll(fd, text);
    written = close(fd) == 0 && written;
    if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

} // namespace

std::optional<bool> viewOption(std::string_view name) {
    std::string text = readOptions();
    size_t at = lineOf(text, name);
    if (at == std::string::npos) return std::nullopt;
    std::string_view value = lineAt(text, at).substr(name.size() + 1);
    if (value == "on") return true;
    if (value == "off") return false;
    return std::nullopt;
}

bool setViewOption(std::string_view name, bool on) {
    std::string text = readOptions();
    std::string line = std::string(name) + (on ? " on" : " off");
    size_t at = lineOf(text, name);
    if (at == std::string::npos) {
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += line + '\n';
    } else {
        text.replace(at, lineAt(text, at).size(), line);
    }
    return replaceOptions(text);
}
