// Text of today's articles for display: encoded words in headers,
// charsets and transfer encodings of bodies, all turned into UTF-8.
#pragma once

#include <string>
#include <string_view>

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
std::string decodeArticle(std::string_view article);
