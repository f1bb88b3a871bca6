// news.grp: one line per group, the name and then " low high" per range.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>

#include "files/files.h"
#include "nntp/nntp.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Skips to the next blank (the end of a number).
size_t skipWord(std::string_view s, size_t i) {
    while (i < s.size() && !isBlank(s[i]))
        ++i;
    return i;
}

size_t skipBlanks(std::string_view s, size_t i) {
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return i;
}

std::string_view chomp(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

void syncDirectory(const std::string& path) {
    std::string dir = path.substr(0, path.rfind('/') + 1);
    int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The file's lines into groups, in file order. Whole lines, however long:
// velk writes a line per group, and a group with many read ranges makes a
// long one.
class GroupCollector {
  public:
    explicit GroupCollector(SubscriptionFile& file) : file_(file) {}

    void add(std::string_view line) {
        if (line.empty()) return; // an empty name would end the file early when written back
        SubscriptionLine parsed = parseSubscriptionLine(line);
        // Group names are case-sensitive: only the same bytes are the same group.
        auto known = index_.find(parsed.name);
        if (known != index_.end()) {
            mergeInto(file_.groups[known->second].ranges, parsed.ranges);
            return;
        }
        if (file_.groups.size() >= static_cast<size_t>(maxSubscriptions)) {
            keepSurplus(line);
            return;
        }
        index_.emplace(parsed.name, file_.groups.size());
        file_.groups.push_back(std::move(parsed));
    }

  private:
    static void mergeInto(std::vector<ReadRange>& to, const std::vector<ReadRange>& from) {
        to.insert(to.end(), from.begin(), from.end());
        normaliseReadRanges(to);
    }

    void keepSurplus(std::string_view line) {
        if (file_.surplusLines.empty())
            printf("news.grp holds more than %d groups: velk reads the first %d and keeps the "
                   "rest in the file.\n",
                   maxSubscriptions, maxSubscriptions);
        file_.surplusLines.emplace_back(line);
    }

    SubscriptionFile& file_;
    std::unordered_map<std::string, size_t> index_;
};

} // namespace

bool writeAll(int fd, std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

SubscriptionLine parseSubscriptionLine(std::string_view line) {
    line = chomp(line);
    SubscriptionLine out;
    size_t end = skipWord(line, skipBlanks(line, 0));
    out.name = std::string(line.substr(0, end)); // leading blanks stay part of the name
    size_t i = skipBlanks(line, end);
    while (i < line.size()) {
        size_t lowEnd = skipWord(line, i);
        size_t highStart = skipBlanks(line, lowEnd);
        if (highStart >= line.size()) break; // a number without partner is dropped
        size_t highEnd = skipWord(line, highStart);
        // A pair that is not two plain numbers (a sign, other text, more
        // digits than the number type holds) is dropped whole: read as
        // something else it would mark other articles read.
        ReadRange r;
        if (parseArticleNumber(line.substr(i, lowEnd - i), r.low) &&
            parseArticleNumber(line.substr(highStart, highEnd - highStart), r.high))
            out.ranges.push_back(r);
        i = skipBlanks(line, highEnd);
    }
    normaliseReadRanges(out.ranges);
    return out;
}

std::string formatSubscriptionLine(std::string_view name, const std::vector<ReadRange>& ranges) {
    std::string line(name);
    for (const ReadRange& r : ranges) {
        line += ' ';
        line += std::to_string(r.low);
        line += ' ';
        line += std::to_string(r.high);
    }
    return line;
}

SubscriptionFile readSubscriptionFile() {
    SubscriptionFile file;
    std::string path = etcPath("news.grp"), text;
    struct stat st;
    switch (readRegularFile(path, text, st)) {
    case FileRead::missing:
        return file;
    case FileRead::notRegular:
        printf("%s is %s, not a file: velk does not start, so that nothing replaces it.\n",
               path.c_str(), fileKind(st).c_str());
        file.refused = true;
        return file;
    case FileRead::failed:
        printf("Cannot read %s (%s): velk does not start, so that nothing replaces it.\n",
               path.c_str(), strerror(errno));
        file.refused = true;
        return file;
    case FileRead::read:
        break;
    }
    GroupCollector groups(file);
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // A NUL ends the line's text, as it always has for a C string.
        groups.add(chomp(line.substr(0, line.find('\0'))));
    }
    return file;
}

bool replaceSubscriptionFile(std::string_view text) {
    std::string tmp = etcPath("news.tmp");
    std::string grp = etcPath("news.grp");
    // A new file every time: a stale news.tmp that is a FIFO, a link or
    // anything else is never written through.
    unlink(tmp.c_str());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = writeAll(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmp.c_str(), grp.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    syncDirectory(grp);
    return true;
}
