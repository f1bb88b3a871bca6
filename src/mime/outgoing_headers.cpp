// Header values for sending: non-ASCII text as RFC 2047 encoded words.
#include "mime/gmime_library.h"
#include "mime/mime.h"

namespace {

// Short enough that a header name, a word before it and the word fit in
// a line of 76 characters, as RFC 2047 asks of lines with encoded words.
constexpr size_t maxWord = 60;
constexpr std::string_view wordStart = "=?UTF-8?Q?";

bool hasEightBit(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Letters, digits and these stay as they are in every place a word may
// stand (RFC 2047 5.3); everything else is written as =XX.
bool isLiteral(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!*+-/").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string encodedCharacter(std::string_view character) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : character) {
        if (c == ' ')
            out += '_';
        else if (isLiteral(c))
            out += static_cast<char>(c);
        else
            out += {'=', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

size_t characterLength(std::string_view text, size_t at) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    size_t len = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return std::min(len, text.size() - at);
}

// Without the library no list is read: what the user wrote goes as it
// stands, and no address is found in it.
struct AddressList {
    const GmimeLibrary* g = gmimeLibrary();
    InternetAddressList* list = nullptr;
    explicit AddressList(const std::string& text) {
        if (g) list = g->listParse(nullptr, text.c_str());
    }
    ~AddressList() {
        if (list) g->unref(list);
    }
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;
    int size() const { return list ? g->listLength(list) : 0; }
    InternetAddress* at(int i) const { return g->listAddress(list, i); }
};

std::string gmimeText(const GmimeLibrary& g, char* text) {
    std::string out = text ? text : "";
    g.free(text);
    return out;
}

std::string addressText(const GmimeLibrary& g, InternetAddress* a) {
    const char* name = g.name(a);
    if (!g.isMailbox(a) || !name || !hasEightBit(name))
        return gmimeText(g, g.toString(a, g.defaultFormat(), true));
    std::string address = g.mailboxAddress(reinterpret_cast<InternetAddressMailbox*>(a));
    return encodeWords(name) + " <" + address + ">";
}

void collectAddresses(const GmimeLibrary& g, InternetAddressList* list,
                      std::vector<std::string>& out) {
    for (int i = 0; list && i < g.listLength(list); ++i) {
        InternetAddress* a = g.listAddress(list, i);
        if (g.isGroup(a)) {
            collectAddresses(g, g.groupMembers(reinterpret_cast<InternetAddressGroup*>(a)), out);
            continue;
        }
        const char* address = g.mailboxAddress(reinterpret_cast<InternetAddressMailbox*>(a));
        if (address && *address) out.emplace_back(address);
    }
}

} // namespace

std::string encodeWords(std::string_view text) {
    std::string utf8 = toUtf8(text, "");
    std::string out, word;
    auto flush = [&] {
        if (word.empty()) return;
        out += (out.empty() ? "" : " ") + std::string(wordStart) + word + "?=";
        word.clear();
    };
    for (size_t at = 0; at < utf8.size();) {
        size_t len = characterLength(utf8, at);
        std::string piece = encodedCharacter(std::string_view(utf8).substr(at, len));
        // A character is never split between two words.
        if (wordStart.size() + word.size() + piece.size() + 2 > maxWord) flush();
        word += piece;
        at += len;
    }
    flush();
    return out;
}

std::string encodeUnstructured(std::string_view value) {
    if (!hasEightBit(value)) return std::string(value);
    std::string text = toUtf8(value, "");
    // The words from the first to the last one with non-ASCII are encoded
    // together; the ASCII around them ("Re:") stays readable.
    size_t first = 0, last = 0;
    bool found = false;
    for (size_t at = 0; at < text.size();) {
        size_t start = at;
        while (start < text.size() && isBlank(text[start]))
            ++start;
        size_t end = start;
        while (end < text.size() && !isBlank(text[end]))
            ++end;
        if (hasEightBit(std::string_view(text).substr(start, end - start))) {
            if (!found) first = start;
            found = true;
            last = end;
        }
        at = end;
    }
    if (!found) return text;
    return text.substr(0, first) + encodeWords(text.substr(first, last - first)) +
           text.substr(last);
}

std::string encodeAddressList(std::string_view value) {
    if (!hasEightBit(value)) return std::string(value);
    std::string text = toUtf8(value, "");
    AddressList parsed(text);
    // What cannot be read as addresses goes as the user wrote it.
    if (parsed.size() == 0) return text;
    std::string out;
    for (int i = 0; i < parsed.size(); ++i)
        out += (i ? ", " : "") + addressText(*parsed.g, parsed.at(i));
    return out;
}

std::vector<std::string> bareAddresses(std::string_view value) {
    AddressList parsed(toUtf8(value, ""));
    std::vector<std::string> out;
    if (parsed.list) collectAddresses(*parsed.g, parsed.list, out);
    return out;
}
