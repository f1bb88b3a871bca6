// Overview lines as a server sends them: tab-separated fields in the
// order LIST OVERVIEW.FMT names, the article number first. Outside input,
// so every field is taken as bounded text and a line without a valid
// number is no line.
#include <array>
#include <cctype>
#include <limits>

#include "loader/loader.h"

namespace {

// The field names in LIST OVERVIEW.FMT's two spellings ("Bytes:" of old,
// ":bytes" of RFC 3977), "full" and case not counting.
std::string_view fieldName(std::string_view line) {
    if (!line.empty() && line.front() == ':') line.remove_prefix(1);
    return line.substr(0, line.find(':'));
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A count a server may spell oddly: what is no number counts as unknown.
std::uint32_t count(std::string_view field) {
    std::uint64_t n = 0;
    if (field.empty() || field.size() > 10) return 0;
    for (char c : field) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(n);
}

// A "full" field carries its header's name, as INN sends Xref.
std::string_view withoutName(std::string_view field, std::string_view name) {
    if (field.size() > name.size() && field[name.size()] == ':' &&
        sameName(field.substr(0, name.size()), name))
        field.remove_prefix(name.size() + 1);
    size_t start = field.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view() : field.substr(start);
}

} // namespace

std::optional<OverviewFormat> parseOverviewFormat(std::string_view block) {
    OverviewFormat format{0, 0, 0, 0, 0, 0, 0, 0};
    std::array<std::pair<std::string_view, int*>, 8> known = {{{"Subject", &format.subject},
                                                               {"From", &format.from},
                                                               {"Date", &format.date},
                                                               {"Message-ID", &format.messageId},
                                                               {"References", &format.references},
                                                               {"Bytes", &format.bytes},
                                                               {"Lines", &format.lines},
                                                               {"Xref", &format.xref}}};
    int field = 0;
    forEachLine(block, [&](std::string_view line) {
        ++field;
        for (auto& [name, at] : known)
            if (*at == 0 && sameName(fieldName(line), name)) *at = field;
        return field < OverviewFormat::maxFields;
    });
    // A list without a Subject describes no overview velk can use.
    if (format.subject == 0) return std::nullopt;
    return format;
}

bool parseOverviewLine(std::string_view line, const OverviewFormat& format, Overview& out) {
    std::array<std::string_view, OverviewFormat::maxFields + 1> fields{};
    size_t n = 0;
    for (size_t at = 0; n < fields.size(); ++n) {
        size_t tab = line.find('\t', at);
        fields[n] = line.substr(at, tab == std::string_view::npos ? tab : tab - at);
        if (tab == std::string_view::npos) break;
        at = tab + 1;
    }
    out = Overview{};
    if (!parseArticleNumber(fields[0], out.number)) return false;
    auto field = [&](int i) { return i > 0 ? fields[static_cast<size_t>(i)] : std::string_view(); };
    out.subject = field(format.subject);
    out.from = field(format.from);
    out.date = field(format.date);
    out.messageId = field(format.messageId);
    out.references = field(format.references);
    out.bytes = count(field(format.bytes));
    out.lines = count(field(format.lines));
    out.xref = withoutName(field(format.xref), "Xref");
    return true;
}
