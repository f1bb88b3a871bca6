// What the fuzz targets share: a scratch ETC directory, process exits turned
// into crashes, and a socket pair that hands bytes to a reader in pieces
// whose sizes the input chooses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fuzz {

// velk ends the process through its exit routine (a lost connection, a
// panic). Inside a fuzz target that is a fault: this makes it abort with a
// stack trace instead of ending the run quietly.
void trapExits();

// A fresh directory for the news files, on tmpfs where there is one (every
// news.grp write syncs), named in ETC. Ends in "/".
const std::string& scratchEtc();

void writeFile(const std::string& path, std::string_view bytes);
// The file's bytes, or none when it is missing.
bool readFile(const std::string& path, std::string& bytes);

// Prints the message and aborts: a broken property shows in libFuzzer's
// report with the input that broke it.
[[noreturn]] void fail(const char* what);
inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

// Reproducible piece sizes from a seed taken from the input: mostly short
// pieces, some up to `largest`, so split points land everywhere.
std::vector<std::string> cutIntoPieces(std::string_view text, uint32_t seed, size_t largest);

// The server end of a socket pair. Every piece is one record
// (SOCK_SEQPACKET), so each receive on the reader end returns exactly one
// piece; the writer closes its end after the last one.
class PieceServer {
  public:
    explicit PieceServer(std::vector<std::string> pieces);
    // Closes the reader end first, so a writer blocked on a full buffer ends.
    ~PieceServer();
    PieceServer(const PieceServer&) = delete;
    PieceServer& operator=(const PieceServer&) = delete;
    int readerFd() const { return reader_; }

  private:
    int reader_ = -1;
    int writer_ = -1;
    std::thread thread_;
};

} // namespace fuzz
