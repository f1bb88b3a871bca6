// Cancel-Lock and Cancel-Key (RFC 8315): every post carries a lock made
// from a secret only the user has, and a cancel or a superseding article
// carries the key that opens it, so servers that check locks honour
// them, also when the server adds no lock of its own.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/random.h>
#include <unistd.h>

// The library's header declares its functions for C only.
extern "C" {
#include <libcanlock-3/canlock.h>
}

#include "compose/private.h"
#include "files/files.h"
#include "mime/mime.h"

namespace {

// 512 bits: enough for every hash that libcanlock offers.
constexpr size_t secretSize = 64;

// A secret that others may read makes locks that anyone can open: it is
// refused, with the reason in `problem`, as ssh refuses such keys.
std::string readSecret(const std::string& path, std::string& problem) {
    std::string text;
    if (!readPrivateFile(path, text, problem)) return "";
    if (text.size() >= secretSize / 2) return text;
    problem = path + " is too short for a secret, so velk does not use it.\n";
    return "";
}

// A new secret, written once with mode 0600; another velk that wrote it
// first wins, and its secret is read.
std::string createSecret(const std::string& path, std::string& problem) {
    unsigned char bytes[secretSize];
    size_t got = 0;
    while (got < secretSize) {
        ssize_t n = getrandom(bytes + got, secretSize - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "";
        got += static_cast<size_t>(n);
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? readSecret(path, problem) : "";
    std::string secret(reinterpret_cast<char*>(bytes), secretSize);
    bool written = writeAll(fd, secret);
    if (close(fd) != 0 || !written) {
        unlink(path.c_str());
        return "";
    }
    return secret;
}

// Made on first use; a file that is there but refused is left as it is.
std::string userSecret(std::string& problem) {
    std::string path = etcPath("cancel.secret");
    std::string secret = readSecret(path, problem);
    return secret.empty() && problem.empty() ? createSecret(path, problem) : secret;
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

using Maker = char* (*)(cl_hash_version, const unsigned char*, size_t, const unsigned char*,
                        size_t);

// The user's bare address goes before the Message-ID (RFC 8315 4): a
// secret shared by several identities gives each its own locks.
std::string canlockValue(Maker make, const std::string& secret, const std::string& user,
                         const std::string& id) {
    if (secret.empty() || id.empty()) return "";
    std::string message = lowerCase(user) + id;
    char* value =
        make(CL_SHA256, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
             reinterpret_cast<const unsigned char*>(message.data()), message.size());
    std::string out = value ? value : "";
    free(value);
    return out;
}

// The value of a header of the text's header block; empty when missing.
std::string textHeader(std::string_view text, const std::string& name) {
    auto line = articleHeader(text, name + ":");
    return line ? headerValue(*line) : "";
}

std::string bareSender(std::string_view text) {
    std::vector<std::string> from = bareAddresses(textHeader(text, "From"));
    return from.empty() ? "" : from.front();
}

// The article a cancel or a superseding article replaces.
std::string replacedId(std::string_view text) {
    std::string control = textHeader(text, "Control");
    size_t at = control.find_first_not_of(" \t");
    if (at != std::string::npos && strncasecmp(control.c_str() + at, "cancel", 6) == 0)
        return messageIdentifier(control);
    return messageIdentifier(textHeader(text, "Supersedes"));
}

} // namespace

std::string cancelLock(const std::string& user, const std::string& id) {
    std::string problem;
    return canlockValue(cl_get_lock, userSecret(problem), user, id);
}

std::string cancelKey(const std::string& user, const std::string& id) {
    std::string problem;
    return canlockValue(cl_get_key, userSecret(problem), user, id);
}

std::string withCancelLocks(std::string_view text, const std::string& id, std::string& warning) {
    warning.clear();
    std::string user = bareSender(text);
    std::string out(text);
    if (user.empty()) return out;
    std::string secret = userSecret(warning);
    if (!warning.empty()) warning += "The article goes without Cancel-Lock or Cancel-Key.\n";
    if (std::string lock = canlockValue(cl_get_lock, secret, user, id); !lock.empty())
        out = withHeader(out, "Cancel-Lock", lock);
    std::string target = replacedId(text);
    if (std::string key = canlockValue(cl_get_key, secret, user, target); !key.empty())
        out = withHeader(out, "Cancel-Key", key);
    return out;
}
