/*
 * Gives the fuzz targets their surroundings and one way to fail: broken properties and trapped
 * process exits all end in fail(), which aborts. Pieces from cutIntoPieces can feed a PieceServer,
 * whose two threads share one end of a socket pair, one sending while the other collects what the
 * reader sends, until finish() joins both. trapExits and scratchEtc change process-wide state, so
 * they must run before the code that depends on it.
 */
#include "fuzz_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "console/console.h"
#include "mime/mime.h"
#include "reader/reader.h"
#include "screens/headers_state.h"

namespace fuzz {

namespace {

void abortOnExit(int, const std::string&, bool) {
    fail("the process exit routine ran");
}

std::string makeScratchDir() {
    struct stat st {};
    const char* tmp = getenv("TMPDIR");
    std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm"
                       : tmp && *tmp                                     ? tmp
                                                                         : "/tmp";
    std::string pattern = base + "/velk-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) fail("mkdtemp");
    return pattern + "/";
}

// A small generator of its own, so a seed means the same pieces everywhere.
uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat in short cycles, so eight are dropped; seed 0 first
    // gives 1013904223 >> 8 = 3960563.
    return state >> 8;
}

} // namespace

void trapExits() {
    setExitRoutine(abortOnExit);
}

const std::string& scratchEtc() {
    static const std::string dir = [] {
        std::string d = makeScratchDir();
        setenv("ETC", d.c_str(), 1);
        // atexit takes a plain function, so the lambda cannot capture the path and reads it from
        // ETC, which must still name this directory. abort() skips the handler, so a failed run
        // leaves its files behind.
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(getenv("ETC"), ignored);
        });
        return d;
    }();
    return dir;
}

void writeFile(const std::string& path, std::string_view bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) fail("cannot create a scratch file");
    if (fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) fail("short scratch write");
    fclose(f);
}

bool readFile(const std::string& path, std::string& bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes.clear();
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    fclose(f);
    return true;
}

void fail(const char* what) {
    fprintf(stderr, "fuzz property broken: %s\n", what);
    abort();
}

void checkEntry(const ArticleList& list, const HeaderEntry& e, std::string_view sent) {
    std::string_view kept = list.subject(e);
    check(sent.substr(0, kept.size()) == kept, "the entry's subject is not the one sent");
    check(sent.size() > 0xFFFF ? kept.size() <= 0xFFFF : kept.size() == sent.size(),
          "a subject was cut that fits its entry");
    std::string_view decoded = list.decodedSubject(e);
    check(isValidUtf8(decoded), "a decoded subject is no UTF-8");
    if (kept.find("=?") == std::string_view::npos && isValidUtf8(kept))
        check(decoded == kept, "a subject that needs no decoding was changed");
    std::string line = entryLine(list, e);
    std::string start = std::to_string(e.number) + (e.read ? readMark : ' ');
    check(line.compare(0, start.size(), start) == 0, "an entry line without its number and mark");
    // The comparison above proved the line at least as long as `start`, so substr cannot throw.
    std::string_view shown = std::string_view(line).substr(start.size());
    check(decoded.substr(0, shown.size()) == shown, "an entry line shows another subject");
    check(isValidUtf8(shown), "an entry line cuts a character in half");
    const int columns = screenWidth() - 1;
    check(displayWidth(line) <= columns, "an entry line wider than the screen");
    // At 79 columns, unread entry 12345 spends 6 on number and blank, so a decoded subject of up
    // to 73 must appear whole.
    if (displayWidth(start) + displayWidth(decoded) <= columns)
        check(shown == decoded, "a subject that fits was cut");
}

std::vector<std::string> cutIntoPieces(std::string_view text, uint32_t seed, size_t largest) {
    std::vector<std::string> pieces;
    uint32_t state = seed;
    while (!text.empty()) {
        uint32_t r = nextRandom(state);
        // `largest` must not be 0, as it is a divisor. With r = 3960563, r % 4 is 3, so the size
        // is 1 + 990140 % 16 = 13. No piece is ever empty: an empty record would look like the end
        // of the stream.
        size_t size = r % 4 == 0 ? 1 + (r >> 2) % largest : 1 + (r >> 2) % 16;
        size = std::min(size, text.size());
        pieces.emplace_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return pieces;
}

PieceServer::PieceServer(std::vector<std::string> pieces) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) fail("socketpair");
    reader_ = sv[0];
    writer_ = sv[1];
    // A reader that waits for bytes that never come fails instead of hanging.
    timeval limit{20, 0};
    setsockopt(reader_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    thread_ = std::thread([this, pieces = std::move(pieces)] {
        for (const std::string& p : pieces) {
            ssize_t n;
            do
                n = send(writer_, p.data(), p.size(), MSG_NOSIGNAL);
            while (n < 0 && errno == EINTR);
            if (n < 0) break; // the reader has gone
        }
        // Only the sending half closes, so the listener can still receive on this socket.
        shutdown(writer_, SHUT_WR);
    });
    listener_ = std::thread([this] {
        char buf[4096];
        ssize_t n;
        while ((n = recv(writer_, buf, sizeof buf, 0)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) received_.append(buf, static_cast<size_t>(n));
    });
}

std::string PieceServer::finish() {
    if (thread_.joinable()) {
        // This has to precede the joins, since it also wakes a listener blocked in recv. Once both
        // threads are joined, received_ needs no lock.
        shutdown(reader_, SHUT_RDWR);
        thread_.join();
        listener_.join();
    }
    return received_;
}

PieceServer::~PieceServer() {
    // The threads use writer_, so they must end before it is closed.
    finish();
    close(reader_);
    close(writer_);
}

} // namespace fuzz
