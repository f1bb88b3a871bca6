// F4 and F5 of the viewer: the shown article appended to a file.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "console/console.h"
#include "files/files.h"
#include "mime/mime.h"
#include "screens/article_view.h"

namespace {

constexpr char endMark = '\x1A';
constexpr size_t fileNameCapacity = 255;

// Each append overwrites the end mark of the previous one, so a file of
// several articles ends with a single one.
bool positionForAppend(int fd) {
    off_t size = lseek(fd, 0, SEEK_END);
    if (size < 0) return false;
    char last = 0;
    if (size > 0 && pread(fd, &last, 1, size - 1) == 1 && last == endMark)
        return lseek(fd, size - 1, SEEK_SET) >= 0;
    return true;
}

// The PC rule's double lines as UTF-8, so that the copy is text.
std::string utf8Rule() {
    std::string rule;
    for (char c : bottomRule)
        rule += c == '\xCD' ? std::string("\u2550") : std::string(1, c);
    return rule;
}

// The copy is UTF-8 text: the body decoded as the viewer shows it, all
// of it however long.
std::string copyText() {
    std::string text;
    for (std::string& line : splitArticle(decodeArticle(articleView.raw), 0, nullptr,
                                          savedLineLength, std::string::npos)) {
        if (line == bottomRule) line = utf8Rule();
        if (articleView.rotated) rot13(line);
        text += line + "\r\n";
    }
    text += std::string(71, '=') + "\r\n";
    text += endMark;
    return text;
}

// A file named *.mbox, or one that starts as a mailbox does, takes the
// article as a message that mail tools read.
bool isMailbox(int fd, const std::string& path) {
    if (path.size() > 5 && path.compare(path.size() - 5, 5, ".mbox") == 0) return true;
    char start[5];
    return pread(fd, start, 5, 0) == 5 && std::string_view(start, 5) == "From ";
}

bool isMimeHeader(const std::string& line) {
    static const char* const names[] = {
        "mime-version:", "content-type:", "content-transfer-encoding:"};
    for (const char* name : names)
        if (strncasecmp(line.c_str(), name, strlen(name)) == 0) return true;
    return false;
}

// The headers as the server sent them but for those of MIME, which now say
// UTF-8; the body as the viewer decodes it, "From " lines quoted with ">"
// as mbox readers expect; a blank line ends the message.
std::string mboxText() {
    time_t now = time(nullptr);
    char date[64];
    strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", gmtime(&now));
    std::string text = std::string("From velk ") + date + "\n";
    bool skipping = false;
    for (const std::string& line : unstuffedLines(articleView.raw)) {
        if (line.empty()) break;
        if (line[0] != ' ' && line[0] != '\t') skipping = isMimeHeader(line);
        if (!skipping) text += line + "\n";
    }
    text += "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
            "Content-Transfer-Encoding: 8bit\n\n";
    std::vector<std::string> decoded = unstuffedLines(decodeArticle(articleView.raw));
    auto body = std::find(decoded.begin(), decoded.end(), "");
    for (auto line = body == decoded.end() ? body : body + 1; line < decoded.end(); ++line) {
        if (line->find_first_not_of('>') != std::string::npos &&
            line->compare(line->find_first_not_of('>'), 5, "From ") == 0)
            text += '>';
        text += *line + "\n";
    }
    return text + "\n";
}

} // namespace

std::string expandHome(const std::string& name) {
    const char* home = getenv("HOME");
    if (name.rfind("~/", 0) == 0 && home && *home) return home + name.substr(1);
    return name;
}

std::optional<std::string> appendArticle(const std::optional<std::string>& name) {
    std::string path = name ? expandHome(*name) : etcPath("useful.new");
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0) return std::nullopt;
    bool ok = isMailbox(fd, path) ? lseek(fd, 0, SEEK_END) >= 0 && writeAll(fd, mboxText())
                                  : positionForAppend(fd) && writeAll(fd, copyText());
    ok = close(fd) == 0 && ok;
    if (!ok) return std::nullopt;
    return path;
}

std::optional<std::string> askAndAppendArticle() {
    clearScreen(plainColor);
    showCursorAt(2, 0);
    print("Enter file name to append to ---> ");
    std::string name = readLine(fileNameCapacity);
    std::optional<std::string> path;
    if (!name.empty()) {
        path = appendArticle(name);
        if (!path) {
            print("Can not open " + name + "... Press a key.\n");
            waitForKey();
        }
    }
    hideCursor();
    drawPage();
    return path;
}
