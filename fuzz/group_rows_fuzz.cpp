// LIST and NEWGROUPS blocks, arriving in pieces of any size: every line
// with a valid group name gives one row (a blank and the name) up to the
// limit, the rest of the block is read and dropped, and the next reply on
// the connection is read as it was sent.
#include <fuzzer/FuzzedDataProvider.h>

#include "files/catalogue.h"
#include "fuzz_support.h"
#include "mime/mime.h"
#include "nntp/nntp.h"

namespace {

const std::string nextReply = "299 next";
// Lines past the cap that are longer than this are shortened on purpose.
constexpr size_t lineLimit = receiveSize * 8;

// UTF-8 without a blank or a control character, C1 ones (U+0080 to
// U+009F, encoded C2 80 to C2 9F) included.
bool isName(std::string_view name) {
    if (name.empty() || !isValidUtf8(name)) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
    for (size_t at = name.find('\xC2'); at != std::string_view::npos;
         at = name.find('\xC2', at + 1))
        if (static_cast<unsigned char>(name[at + 1]) < 0xA0) return false;
    return true;
}

// The rows the block's lines give, where the block ends in the stream, and
// whether any line is too long to compare.
CatalogueRows expectedRows(std::string_view stream, size_t limit, size_t& end, bool& longLine) {
    CatalogueRows rows;
    longLine = false;
    for (size_t at = 0;;) {
        size_t crlf = stream.find("\r\n", at);
        std::string_view line = stream.substr(at, crlf - at);
        end = crlf + 2;
        if (line == ".") break;
        longLine = longLine || line.size() + 2 > lineLimit;
        if (line.substr(0, 1) == ".") line.remove_prefix(1);
        std::string_view name = line.substr(0, line.find_first_of(" \t"));
        if (static_cast<size_t>(rows.count()) < limit && isName(name))
            rows.add(" " + std::string(name));
        at = crlf + 2;
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::trapExits();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    size_t limit = in.ConsumeBool() ? size_t{catalogueCapacity} : in.ConsumeIntegralInRange(0, 50);
    uint32_t seed = in.ConsumeIntegral<uint32_t>();
    int repeat = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(1, 4000) : 1;
    std::string payload = in.ConsumeRemainingBytesAsString();
    // The block ends at the payload's first terminating line, else at the
    // one added; a status line follows.
    std::string stream;
    for (int i = 0; i < repeat; ++i)
        stream += payload;
    stream += "\r\n.\r\n" + nextReply + "\r\n";

    fuzz::PieceServer server(fuzz::cutIntoPieces(stream, seed, receiveSize));
    Connection c(false);
    c.fd = server.readerFd();
    CatalogueRows rows;
    readGroupRows(c, rows, limit, false);
    bool longLine = false;
    size_t end = 0;
    CatalogueRows expected = expectedRows(stream, limit, end, longLine);
    fuzz::check(static_cast<size_t>(rows.count()) <= limit, "more rows than the limit");
    if (!longLine) {
        fuzz::check(rows == expected, "the rows differ from the block's lines");
        std::string line;
        readStatusLine(c, line);
        std::string_view after = std::string_view(stream).substr(end);
        after = after.substr(0, std::min(after.find("\r\n"), maxStatusLine));
        fuzz::check(line == after, "the block was not read to its end");
    }
    return 0;
}
