// Text of today's articles for display: encoded words in headers,
// charsets and transfer encodings of bodies, all turned into UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

bool isValidUtf8(std::string_view bytes);
// The text with every byte that is no part of a UTF-8 character as U+FFFD.
std::string validUtf8(std::string_view bytes);

// The bytes in the charset, as UTF-8; bytes iconv cannot convert become
// U+FFFD. An unknown charset is taken as ISO-8859-1.
std::string toUtf8(std::string_view bytes, std::string_view charset);

// A header value for display: RFC 2047 encoded words (B and Q) decoded;
// other text kept when it is UTF-8, else taken as ISO-8859-1.
std::string decodeHeader(std::string_view raw);

// No 8-bit byte and no "=?": text that shows as it is, one column a byte.
bool isPlainAscii(std::string_view raw);

// True when a header value needs decodeHeader (encoded words or 8-bit
// bytes that are no UTF-8), so plain ASCII takes no work.
bool needsDecoding(std::string_view raw);

// An article as received (CR LF lines, dot-stuffed, ending in ".\r\n"),
// in the same form, with Subject and From decoded and the text body (or
// the text parts of a multipart body) decoded from quoted-printable or
// base64 and converted from its charset. An article without a charset
// shows as UTF-8 when it is valid UTF-8, else as ISO-8859-1.
// Every part but the first text part is named by its label line (see
// partLabel); without `nameParts` (quoting) only the text parts are there.
std::string decodeArticle(std::string_view article, bool nameParts = true);

// A part of an article's body as a reader meets it: a leaf of its
// multipart tree (of a multipart/alternative only the part shown), or the
// whole body of an article that is no multipart.
struct ArticlePart {
    std::string type;     // lower case; text/plain when the article names none
    std::string charset;  // as the part names it, maybe ""
    std::string fileName; // decoded to UTF-8 as the article gives it, maybe ""
    std::string bytes;    // the transfer encoding undone; text with "\n" line ends
    bool text = false;    // shown as text
};
// The parts in the order they are shown and numbered (from 1). Bounded for
// hostile articles: nesting beyond a few levels is one part, and parts
// beyond a few hundred are left out.
std::vector<ArticlePart> articleParts(std::string_view article);
// The part's line in the viewer: [part 2: image/png, "photo.png", 48 KB].
std::string partLabel(const ArticlePart& part, size_t number);
// The part's file name fit to be created in a directory: no path
// separators, no leading dot, no control characters; "part<number>" when
// nothing of the name is left.
std::string safeFileName(std::string_view name, size_t number);

// Header values for sending. Text that is not valid UTF-8 is taken as
// ISO-8859-1. The text as RFC 2047 encoded words (UTF-8, Q encoding), each
// short enough for a line of 76 characters, separated by blanks.
std::string encodeWords(std::string_view text);
// An unstructured value (Subject, Organization): unchanged when it is
// ASCII, else the words from the first to the last with non-ASCII encoded.
std::string encodeUnstructured(std::string_view value);
// An address list (From, To): unchanged when it is ASCII, else each display
// name with non-ASCII encoded, the addresses as they are.
std::string encodeAddressList(std::string_view value);
// The bare addresses of an address list read as RFC 5322 says (display
// names and comments left out, the members of groups included).
std::vector<std::string> bareAddresses(std::string_view value);

// Letters a-z and A-Z turned by 13 places; applied twice, nothing changed.
void rot13(std::string& line);

// The lines of a dot-terminated block, unstuffed, without their line ends,
// up to its terminating line.
std::vector<std::string> unstuffedLines(std::string_view block);
