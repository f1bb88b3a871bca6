// Parameters of MIME headers (RFC 2045 and 2231): charset=, boundary=,
// name= and filename=, the last two often in encoded forms.
#include <algorithm>
#include <cctype>
#include <map>
#include <strings.h>

#include "mime/mime.h"
#include "mime/private.h"

namespace {

// Beyond this many sections a name is not joined further: no real file
// name needs them, and the sections of a hostile header stay bounded.
constexpr unsigned maxSections = 64;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view s) {
    size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

struct Raw {
    std::string name; // lower case, section marks still on ("name*0*")
    std::string value;
};

// A quoted string from its opening quote; `at` ends past its closing one
// (or at the end of a value that never closes it).
std::string quotedString(std::string_view s, size_t& at) {
    std::string out;
    for (++at; at < s.size() && s[at] != '"'; ++at) {
        if (s[at] == '\\' && at + 1 < s.size()) ++at;
        out += s[at];
    }
    if (at < s.size()) ++at;
    return out;
}

// The name=value pairs after the first ';', separators inside quotes kept.
std::vector<Raw> rawParameters(std::string_view s, size_t at) {
    std::vector<Raw> out;
    while (at < s.size()) {
        ++at; // the ';'
        size_t eq = s.find_first_of("=;", at);
        if (eq == std::string_view::npos) break;
        if (s[eq] == ';') {
            at = eq;
            continue;
        }
        Raw p;
        p.name = lower(trimmed(s.substr(at, eq - at)));
        at = s.find_first_not_of(" \t\r\n", eq + 1);
        if (at == std::string_view::npos) at = s.size();
        if (at < s.size() && s[at] == '"') {
            p.value = quotedString(s, at);
            at = std::min(s.find(';', at), s.size());
        } else {
            size_t end = std::min(s.find(';', at), s.size());
            p.value = std::string(trimmed(s.substr(at, end - at)));
            at = end;
        }
        if (!p.name.empty()) out.push_back(std::move(p));
    }
    return out;
}

int hexDigit(char c) {
    if (isdigit(static_cast<unsigned char>(c))) return c - '0';
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percentDecoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// One parameter in RFC 2231 form: "name*=charset'lang'text" or the
// sections "name*0", "name*1*" ...; `sections` maps their numbers to
// (text, encoded).
struct Extended {
    std::map<unsigned, std::pair<std::string, bool>> sections;
};

// Splits "filename*1*" into "filename", 1, true; false for a plain name.
bool extendedName(const std::string& name, std::string& base, unsigned& section, bool& encoded) {
    size_t star = name.find('*');
    if (star == std::string::npos || star == 0) return false;
    base = name.substr(0, star);
    std::string rest = name.substr(star + 1);
    if (rest.empty()) { // "name*": one section, encoded
        section = 0;
        encoded = true;
        return true;
    }
    encoded = rest.back() == '*';
    if (encoded) rest.pop_back();
    if (rest.empty() || rest.size() > 2) return false;
    section = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return false;
        section = section * 10 + static_cast<unsigned>(c - '0');
    }
    return section < maxSections;
}

// Sections in order up to the first gap; the charset of the first
// encoded section names the bytes of all of them.
std::string joinedSections(const Extended& e) {
    std::string bytes, charset;
    unsigned expected = 0;
    for (const auto& [number, section] : e.sections) {
        if (number != expected++) break;
        std::string_view text = section.first;
        if (section.second && number == 0) {
            size_t q1 = text.find('\'');
            size_t q2 = q1 == std::string_view::npos ? q1 : text.find('\'', q1 + 1);
            if (q2 != std::string_view::npos) {
                charset = std::string(text.substr(0, q1));
                text.remove_prefix(q2 + 1);
            }
        }
        bytes += section.second ? percentDecoded(text) : std::string(text);
    }
    return toUtf8(bytes, charset);
}

std::string plainValue(const Raw& p) {
    // Mailers put RFC 2047 words in quoted names though the RFC forbids
    // it; readers decode them, as they do raw 8-bit names.
    return needsDecoding(p.value) ? decodeHeader(p.value) : p.value;
}

// The first of parameters with the same name counts, unless `replace`.
void put(HeaderParameters& out, const std::string& name, std::string value, bool replace) {
    for (auto& [key, old] : out.parameters) {
        if (key != name) continue;
        if (replace) old = std::move(value);
        return;
    }
    out.parameters.emplace_back(name, std::move(value));
}

} // namespace

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

std::string HeaderParameters::get(std::string_view name) const {
    for (const auto& [key, value] : parameters)
        if (key == name) return value;
    return "";
}

HeaderParameters parseHeaderParameters(std::string_view value) {
    HeaderParameters out;
    size_t semicolon = std::min(value.find(';'), value.size());
    out.value = lower(trimmed(value.substr(0, semicolon)));
    std::map<std::string, Extended> extended;
    for (const Raw& p : rawParameters(value, semicolon)) {
        std::string base;
        unsigned section = 0;
        bool encoded = false;
        if (extendedName(p.name, base, section, encoded))
            extended[base].sections.emplace(section, std::make_pair(p.value, encoded));
        else
            put(out, p.name, plainValue(p), false);
    }
    // The extended form is there for names the plain one cannot carry:
    // it wins over a plain parameter of the same name.
    for (const auto& entry : extended)
        put(out, entry.first, joinedSections(entry.second), true);
    return out;
}
