// The composed file: private to the user, and never left behind unnamed.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "compose/private.h"

std::string temporaryDirectory() {
    const char* dir = getenv("TMPDIR");
    std::string d = dir && *dir ? dir : "/tmp";
    if (d.back() != '/') d += '/';
    return d;
}

ComposeFile::ComposeFile() : name_(temporaryDirectory() + "velk-XXXXXX") {
    // mkostemp creates the file with mode 0600: drafts and mail stay
    // private. The editor opens the file by its name; it does not inherit
    // this descriptor.
    std::string templ = name_;
    fd_ = mkostemp(name_.data(), O_CLOEXEC);
    // The message then names where the file was meant to be.
    if (fd_ < 0) name_ = templ;
}

ComposeFile::~ComposeFile() {
    close();
    if (created() && !kept_) unlink(name_.c_str());
}

bool ComposeFile::write(std::string_view text) {
    while (!failed_ && fd_ >= 0 && !text.empty()) {
        ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            failed_ = true;
        else
            text.remove_prefix(static_cast<size_t>(n));
    }
    return !failed_ && fd_ >= 0;
}

bool ComposeFile::close() {
    if (fd_ < 0) return !failed_;
    if (::close(fd_) != 0) failed_ = true;
    fd_ = -1;
    closed_ = true;
    return !failed_;
}

bool readWholeFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}
