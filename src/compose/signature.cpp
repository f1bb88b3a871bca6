// The user's signature at the end of a composed article or mail.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "compose/private.h"

namespace {

// Anything larger is no signature (and a device would never end).
constexpr size_t maxSignature = 64 * 1024;

} // namespace

SignatureProblem readSignature(const std::string& path, std::string& block) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return SignatureProblem::missing;
    std::string text;
    char buf[4096];
    bool failed = false;
    while (text.size() <= maxSignature) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        failed = n < 0;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    if (failed) return SignatureProblem::missing;
    // A NUL byte would cut the article short at the server.
    if (text.size() > maxSignature || text.find('\0') != std::string::npos)
        return SignatureProblem::notText;
    // Readers recognise the signature by its separator "-- " alone on a line.
    block = "\n-- \n" + text;
    return SignatureProblem::none;
}

std::string appendSignature(ComposeFile& file, const char* missingFormat) {
    auto path = environmentValue("VELKSIGNATURE");
    if (!path) return "";
    std::string block;
    switch (readSignature(*path, block)) {
    case SignatureProblem::missing:
        return withName(missingFormat, *path);
    case SignatureProblem::notText:
        return withName("Warning: signature %s is not a text file; it is left out.\n", *path);
    case SignatureProblem::none:
        file.write(block);
    }
    return "";
}
