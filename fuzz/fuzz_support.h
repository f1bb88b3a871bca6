// What the fuzz targets share: a scratch ETC directory, process exits turned
// into crashes, and a socket pair that hands bytes to a reader in pieces
// whose sizes the input chooses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "loader/articles.h"

namespace fuzz {

// velk ends the process through its one exit routine; the network layer
// only records its errors. Inside a fuzz target an exit is a fault: this
// makes it abort with a stack trace instead of ending the run quietly.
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

// An entry of the list made of a subject as the server sent it: the entry
// keeps it (cut only past its length field), its decoded form is UTF-8 and
// the same text when nothing needs decoding, and its line on the headers
// screen is the number, the read mark and as much of the decoded subject as
// fits in 79 columns, never a character cut in half.
void checkEntry(const ArticleList& list, const HeaderEntry& e, std::string_view sent);

// Reproducible piece sizes from a seed taken from the input: mostly short
// pieces, some up to `largest`, so split points land everywhere.
std::vector<std::string> cutIntoPieces(std::string_view text, uint32_t seed, size_t largest);

// The server end of a socket pair. Every piece is one record
// (SOCK_SEQPACKET), so each receive on the reader end returns exactly one
// piece; the writer closes its end after the last one. What the reader
// sends is kept, so that a reader's commands never fill the buffer.
class PieceServer {
  public:
    explicit PieceServer(std::vector<std::string> pieces);
    ~PieceServer();
    PieceServer(const PieceServer&) = delete;
    PieceServer& operator=(const PieceServer&) = delete;
    int readerFd() const { return reader_; }
    // Shuts the reader end (so a writer blocked on a full buffer ends) and
    // returns all the reader sent.
    std::string finish();

  private:
    int reader_ = -1;
    int writer_ = -1;
    std::string received_;
    std::thread thread_;
    std::thread listener_;
};

} // namespace fuzz
