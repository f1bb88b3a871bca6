// An overview as a server sends it: LIST OVERVIEW.FMT's block, then
// overview lines. Whatever comes, a line is taken only with a valid
// number, each field is the text between its tabs, and the entry made of
// it keeps its texts (cut only past their length fields), shows an
// author and a subject that are UTF-8, and a date that is 0 or parsed.
#include <fuzzer/FuzzedDataProvider.h>

#include <clocale>

#include "fuzz_support.h"
#include "loader/loader.h"
#include "mime/mime.h"

namespace {

// The field at `index` of the line (0 is the number), found the simple way.
std::string_view field(std::string_view line, int index) {
    if (index <= 0) return {};
    for (int i = 0; i < index; ++i) {
        size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return {};
        line.remove_prefix(tab + 1);
    }
    return line.substr(0, line.find('\t'));
}

void checkFields(std::string_view line, const OverviewFormat& f, const Overview& o) {
    ArticleNumber n;
    fuzz::check(parseArticleNumber(line.substr(0, line.find('\t')), n) && n == o.number,
                "a line taken with another number");
    fuzz::check(o.subject == field(line, f.subject) && o.from == field(line, f.from) &&
                    o.date == field(line, f.date) && o.messageId == field(line, f.messageId) &&
                    o.references == field(line, f.references),
                "a field is not the text between its tabs");
}

void checkEntry(const ArticleList& list, const HeaderEntry& e, const Overview& o) {
    fuzz::checkEntry(list, e, o.subject);
    fuzz::check(isValidUtf8(list.author(e)), "an author that is no UTF-8");
    fuzz::check(o.messageId.substr(0, list.messageId(e).size()) == list.messageId(e),
                "the entry's Message-ID is not the one sent");
    std::string_view refs = list.references(e);
    fuzz::check(o.references.size() >= refs.size() &&
                    o.references.substr(o.references.size() - refs.size()) == refs,
                "the entry's References are not the newest of the chain sent");
    fuzz::check(e.lines == o.lines && e.bytes == o.bytes, "the entry lost its counts");
    fuzz::check(list.date(e) == parseNewsDate(o.date), "the entry's date is not the one sent");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    OverviewFormat format;
    if (in.ConsumeBool())
        format = parseOverviewFormat(in.ConsumeRandomLengthString(512)).value_or(format);
    for (int* at : {&format.subject, &format.from, &format.date, &format.messageId,
                    &format.references, &format.bytes, &format.lines})
        fuzz::check(*at >= 0 && *at <= OverviewFormat::maxFields, "a field outside the line");
    std::string block = in.ConsumeRemainingBytesAsString();
    ArticleList list;
    forEachLine(block, [&](std::string_view line) {
        Overview o;
        if (!parseOverviewLine(line, format, o)) return true;
        checkFields(line, format, o);
        list.add(o, false);
        checkEntry(list, list[list.size() - 1], o);
        return true;
    });
    return 0;
}
