// Reading a file of the user's that may turn out to be something else: a
// FIFO would block the open or the read for good, and a directory or a
// device holds no text of ours.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "files/files.h"

namespace {

FileRead readOpened(int fd, std::string& text, struct stat& st) {
    // Checked again on what was opened: the name may have changed hands
    // since the first look.
    if (fstat(fd, &st) != 0) return FileRead::failed;
    if (!S_ISREG(st.st_mode)) return FileRead::notRegular;
    char buffer[16384];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FileRead::failed;
        if (n == 0) return FileRead::read;
        text.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

FileRead readRegularFile(const std::string& path, std::string& text, struct stat& st) {
    text.clear();
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? FileRead::missing : FileRead::failed;
    // Not opened at all: opening some devices already does something.
    if (!S_ISREG(st.st_mode)) return FileRead::notRegular;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? FileRead::missing : FileRead::failed;
    FileRead result = readOpened(fd, text, st);
    close(fd);
    return result;
}

std::string fileKind(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    return "not a regular file";
}

bool readPrivateFile(const std::string& path, std::string& text, std::string& problem) {
    struct stat st;
    FileRead got = readRegularFile(path, text, st);
    problem.clear();
    if (got == FileRead::missing) return false;
    std::string why;
    if (got == FileRead::notRegular)
        why = " is " + fileKind(st) + ", not a file, so velk does not use it.\n";
    else if (got == FileRead::failed)
        why = std::string(" cannot be read (") + strerror(errno) + "), so velk does not use it.\n";
    else if (st.st_uid != getuid())
        why = " belongs to another user, so velk does not use it.\n";
    else if (st.st_mode & (S_IRWXG | S_IRWXO))
        why = " may be read or changed by others, so velk does not use it (chmod 600 " + path +
              ").\n";
    if (why.empty()) return true;
    text.clear();
    problem = path + why;
    return false;
}
