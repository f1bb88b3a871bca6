// The viewer's part key: one part of a MIME article, an attachment most
// often, written to a file as its decoded bytes.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "console/console.h"
#include "files/files.h"
#include "mime/mime.h"
#include "screens/article_view.h"

namespace {

constexpr size_t fileNameCapacity = 255;

// What a user of mail programs saves most: the first part that is no text.
size_t likelyPart(const std::vector<ArticlePart>& parts) {
    for (size_t i = 0; i < parts.size(); ++i)
        if (!parts[i].text) return i + 1;
    return 1;
}

// The number of the part to save, 0 when the answer names none.
size_t askPart(const std::vector<ArticlePart>& parts) {
    if (parts.size() == 1) return 1;
    size_t room = static_cast<size_t>(std::max(1, listRows - 3));
    for (size_t i = 0; i < parts.size() && i < room; ++i)
        print(partLabel(parts[i], i + 1) + "\n");
    size_t suggested = likelyPart(parts);
    print("Save which part (1-" + std::to_string(parts.size()) + ") [" + std::to_string(suggested) +
          "] ---> ");
    std::string answer = readLine(6);
    if (answer.empty()) return suggested;
    char* end = nullptr;
    unsigned long n = strtoul(answer.c_str(), &end, 10);
    if (*end || answer[0] < '0' || answer[0] > '9' || n == 0 || n > parts.size()) return 0;
    return n;
}

// A new file, or an old one only when the user says so: never replaced
// unasked, and never through a link planted under the name. `created`
// says which.
int openForPart(const std::string& path, bool& created, bool& declined) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created = fd >= 0;
    if (fd >= 0 || errno != EEXIST) return fd;
    print(path + " exists. Replace it (y/n) ? ");
    declined = !isYes(readChar());
    print("\n");
    return declined ? -1 : open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
}

std::string saveTo(const std::string& path, const ArticlePart& part, size_t number) {
    bool created = false, declined = false;
    int fd = openForPart(path, created, declined);
    if (declined) return "Not saved.";
    if (fd < 0) return "Can not create " + path + ": " + strerror(errno) + ".";
    bool ok = writeAll(fd, part.bytes);
    int error = errno;
    if (close(fd) != 0 && ok) ok = false, error = errno;
    if (!ok) {
        // A cut copy would pass for the part.
        if (created) unlink(path.c_str());
        return "Can not write " + path + ": " + strerror(error) + ".";
    }
    return "Part " + std::to_string(number) + " saved to " + path + " (" +
           std::to_string(part.bytes.size()) + " bytes).";
}

} // namespace

void savePart() {
    std::vector<ArticlePart> parts = articleParts(articleView.raw);
    clearScreen(plainColor);
    showCursorAt(2, 0);
    size_t number = parts.empty() ? 0 : askPart(parts);
    std::string message = "No such part.";
    if (number > 0) {
        const ArticlePart& part = parts[number - 1];
        std::string suggested = safeFileName(part.fileName, number);
        print("File name [" + suggested + "] ---> ");
        std::string name = readLine(fileNameCapacity);
        message = saveTo(expandHome(name.empty() ? suggested : name), part, number);
    }
    print(message + " Press a key.\n");
    waitForKey();
    hideCursor();
    drawPage();
}
