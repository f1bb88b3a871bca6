// Status lines and dot-terminated blocks, with the bytes arriving in pieces
// whose sizes the input chooses. What the reader makes of a stream must not
// depend on where it was split: every result is checked against a reading
// of the whole stream at once.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "nntp/nntp.h"

namespace {

// The input's stream always ends with a terminator and a status line, so a
// block is always complete and no read runs into the closed connection.
const std::string trailer = "\r\n.\r\n299 end\r\n";

// Long lines past the cap are shortened on purpose; a stream with one
// cannot be compared byte for byte.
constexpr size_t lineLimit = receiveSize * 8;

struct Reference {
    std::string_view stream;
    size_t pos = 0;

    // The position after the next status line, or npos when none ends.
    size_t statusEnd() const {
        size_t crlf = stream.find("\r\n", pos);
        return crlf == std::string_view::npos ? crlf : crlf + 2;
    }
    std::string statusLine() const {
        size_t crlf = stream.find("\r\n", pos);
        return std::string(stream.substr(pos, std::min(crlf - pos, maxStatusLine)));
    }
    // The position after the block's terminating line; npos when there is
    // none. `longest` gets the longest line with its CR LF.
    size_t blockEnd(size_t& longest) const {
        longest = 0;
        for (size_t start = pos;;) {
            size_t crlf = stream.find("\r\n", start);
            if (crlf == std::string_view::npos) return crlf;
            longest = std::max(longest, crlf + 2 - start);
            if (crlf - start == 1 && stream[start] == '.') return crlf + 2;
            start = crlf + 2;
        }
    }
};

bool endsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A 480 reply asks for a login; the loader's connection has none to give:
// the connection fails as refused, and nothing more is read on it.
bool endsTheLoader(const Connection& c, const Reference& ref) {
    return c.background && leadingNumber(ref.statusLine()) == 480;
}

// False when the connection has ended.
bool checkStatus(Connection& c, Reference& ref) {
    bool refused = endsTheLoader(c, ref);
    std::string line;
    int code = readStatusLine(c, line);
    fuzz::check(line == ref.statusLine(), "status line differs from a whole reading");
    ref.pos = ref.statusEnd();
    if (refused) {
        fuzz::check(code == 0 && c.error == NetError::refused, "a login asked of the loader");
        return false;
    }
    fuzz::check(code == leadingNumber(line), "status code is not the line's number");
    fuzz::check(c.error == NetError::none, "a whole status line reported as an error");
    return true;
}

// One block read portion by portion, as the callers of a capped block do;
// with `drain` the rest after the first portion goes through
// drainTextResponse.
void checkBlock(Connection& c, Reference& ref, bool drain) {
    size_t longest = 0;
    size_t end = ref.blockEnd(longest);
    std::string_view expected = ref.stream.substr(ref.pos, end - ref.pos);
    std::string block, joined;
    do {
        size_t total = readTextResponse(c, block);
        fuzz::check(endsWith(block, "\r\n.\r\n") || block == ".\r\n", "block without terminator");
        fuzz::check(block.size() <= textBlockCap + receiveSize + lineLimit + 3,
                    "portion far beyond the cap");
        if (c.responseTruncated) {
            fuzz::check(total + 3 == block.size(), "a cut portion's size");
            joined += block.substr(0, total);
        } else {
            joined += block;
        }
        if (end - ref.pos <= textBlockCap)
            fuzz::check(!c.responseTruncated && block == expected, "short block differs");
        if (drain && c.responseTruncated) {
            drainTextResponse(c, block);
            fuzz::check(!c.responseTruncated, "drain left the block unfinished");
            joined.clear();
            break;
        }
    } while (c.responseTruncated);
    if (!joined.empty() && longest <= lineLimit)
        fuzz::check(joined == expected, "portions do not add up to the block");
    ref.pos = end;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::trapExits();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    uint8_t flags = in.ConsumeIntegral<uint8_t>();
    uint16_t ops = in.ConsumeIntegral<uint16_t>();
    uint32_t seed = in.ConsumeIntegral<uint32_t>();
    int repeat = in.ConsumeIntegralInRange<int>(1, 250);
    std::string payload = in.ConsumeRemainingBytesAsString();
    // Repeating the payload takes blocks past the cap with a small input.
    std::string stream;
    for (int i = 0; i < ((flags & 2) ? repeat : 1); ++i)
        stream += payload;
    stream += trailer;

    fuzz::PieceServer server(fuzz::cutIntoPieces(stream, seed, receiveSize));
    Connection c((flags & 1) != 0);
    c.fd = server.readerFd();
    Reference ref{stream};
    // Two bits per exchange: a status line, a block, a drained block.
    for (int i = 0; i < 8 && ref.pos < stream.size(); ++i, ops >>= 2) {
        size_t longest;
        int op = ops & 3;
        if (op == 0 || ref.blockEnd(longest) == std::string_view::npos) {
            if (!checkStatus(c, ref)) break;
        } else {
            checkBlock(c, ref, op == 3);
        }
    }
    return 0;
}
