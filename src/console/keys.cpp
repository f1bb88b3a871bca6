// Terminal byte sequences to the keys of the key table.
#include <curses.h>

#include <cstdio>
#include <vector>

#include "console/console.h"

namespace {

struct Sequence {
    std::string bytes;
    unsigned char scan;
};

// Sequences of xterm and its kin in both cursor-key modes; terminfo adds
// those of the terminal in use.
std::vector<Sequence> sequences = {
    {"\x1bOP", keys::f1},          {"\x1bOQ", keys::f2},          {"\x1bOR", keys::f3},
    {"\x1bOS", keys::f4},          {"\x1b[11~", keys::f1},        {"\x1b[12~", keys::f2},
    {"\x1b[13~", keys::f3},        {"\x1b[14~", keys::f4},        {"\x1b[15~", keys::f5},
    {"\x1b[17~", keys::f6},        {"\x1b[18~", keys::f7},        {"\x1b[19~", keys::f8},
    {"\x1b[20~", keys::f9},        {"\x1b[21~", keys::f10},       {"\x1b[[A", keys::f1},
    {"\x1b[[B", keys::f2},         {"\x1b[[C", keys::f3},         {"\x1b[[D", keys::f4},
    {"\x1b[[E", keys::f5},         {"\x1b[1;2P", keys::shiftF1},  {"\x1b[1;2Q", keys::shiftF2},
    {"\x1bO2P", keys::shiftF1},    {"\x1bO2Q", keys::shiftF2},    {"\x1b[18;2~", keys::shiftF7},
    {"\x1b[19;2~", keys::shiftF8}, {"\x1b[20;2~", keys::shiftF9}, {"\x1b[21;2~", keys::shiftF10},
    {"\x1b[C", keys::right},       {"\x1bOC", keys::right},       {"\x1b[D", keys::left},
    {"\x1bOD", keys::left},        {"\x1b[A", keys::up},          {"\x1bOA", keys::up},
    {"\x1b[B", keys::down},        {"\x1bOB", keys::down},        {"\x1b[H", keys::home},
    {"\x1bOH", keys::home},        {"\x1b[1~", keys::home},       {"\x1b[7~", keys::home},
    {"\x1b[F", keys::end},         {"\x1bOF", keys::end},         {"\x1b[4~", keys::end},
    {"\x1b[8~", keys::end},        {"\x1b[5~", keys::pgUp},       {"\x1b[6~", keys::pgDn},
    {"\x1b[3~", keys::del},
};

// Alt-letters come as Esc and the letter; their scan codes are the PC's.
unsigned char altScan(char c) {
    static const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const unsigned char firsts[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i]; ++i)
            if (rows[r][i] == (c | 0x20)) return static_cast<unsigned char>(firsts[r] + i);
    return 0xFF; // an Alt key no screen acts on
}

// The length of an escape sequence we do not know, so it is dropped whole:
// CSI parameters and a final byte, or SS3 and one byte. 0 when incomplete.
size_t unknownSequenceLength(std::string_view in) {
    if (in[1] == 'O') return in.size() >= 3 ? 3 : 0;
    for (size_t i = 2; i < in.size(); ++i)
        if (in[i] >= 0x40 && in[i] <= 0x7E) return i + 1;
    return 0;
}

// An SGR mouse report, ESC [ < button ; column ; row M (m on release);
// 0 while incomplete. Releases, motion and other buttons are no keys.
size_t decodeMouse(std::string_view in, bool moreMayCome, Key& key) {
    size_t end = in.find_first_of("Mm", 3);
    if (end == std::string_view::npos) return moreMayCome ? 0 : in.size();
    int button = 0, column = 0, row = 0;
    std::string report(in.substr(3, end - 3));
    key = {0, 0xFF};
    if (sscanf(report.c_str(), "%d;%d;%d", &button, &column, &row) != 3 || in[end] == 'm')
        return end + 1;
    if (button == 0) key = {0, keys::leftClick, row - 1};
    if (button == 2) key = {0, keys::rightClick, row - 1};
    if (button == 64) key = {0, keys::up};
    if (button == 65) key = {0, keys::down};
    return end + 1;
}

size_t decodeEscape(std::string_view in, bool moreMayCome, Key& key) {
    if (in.substr(0, 3) == "\x1b[<") return decodeMouse(in, moreMayCome, key);
    bool prefixOfKnown = false;
    for (const Sequence& s : sequences) {
        if (in.substr(0, s.bytes.size()) == s.bytes) {
            key = {0, s.scan};
            return s.bytes.size();
        }
        if (s.bytes.compare(0, in.size(), in) == 0) prefixOfKnown = true;
    }
    // A second Esc starts a key of its own: two quick presses are two.
    if (in.size() == 1 || prefixOfKnown || in[1] == 0x1b) {
        if (moreMayCome) return 0;
        key = {keys::esc, 0};
        return 1;
    }
    if (in[1] == '[' || in[1] == 'O') {
        size_t n = unknownSequenceLength(in);
        if (n == 0 && moreMayCome) return 0;
        key = {0, 0xFF};
        return n ? n : in.size();
    }
    if (in[1] == '\r' || in[1] == '\n') {
        key = {keys::enter, 0};
        return 2;
    }
    key = {0, altScan(in[1])};
    return 2;
}

} // namespace

size_t decodeKey(std::string_view in, bool moreMayCome, Key& key) {
    if (in.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(in[0]);
    if (c == 0x1b) return decodeEscape(in, moreMayCome, key);
    if (c == '\r' || c == '\n')
        key = {keys::enter, 0};
    else if (c == 0x7f || c == 0x08)
        key = {keys::backspace, 0};
    else if (c == 0 || c == 0xE0)
        key = {0, 0xFF}; // never a key of its own on a terminal
    else
        key = {c, 0};
    return 1;
}

void learnTerminalKeys() {
    static const struct {
        const char* cap;
        unsigned char scan;
    } caps[] = {{"kf1", keys::f1},        {"kf2", keys::f2},       {"kf3", keys::f3},
                {"kf4", keys::f4},        {"kf5", keys::f5},       {"kf6", keys::f6},
                {"kf7", keys::f7},        {"kf8", keys::f8},       {"kf9", keys::f9},
                {"kf10", keys::f10},      {"kf13", keys::shiftF1}, {"kf14", keys::shiftF2},
                {"kf19", keys::shiftF7},  {"kf20", keys::shiftF8}, {"kf21", keys::shiftF9},
                {"kf22", keys::shiftF10}, {"khome", keys::home},   {"kend", keys::end},
                {"kpp", keys::pgUp},      {"knp", keys::pgDn},     {"kdch1", keys::del},
                {"kcuu1", keys::up},      {"kcud1", keys::down},   {"kcub1", keys::left},
                {"kcuf1", keys::right}};
    for (const auto& c : caps) {
        const char* s = tigetstr(const_cast<char*>(c.cap));
        if (s && s != reinterpret_cast<const char*>(-1) && s[0] == '\x1b' && s[1])
            sequences.insert(sequences.begin(), {s, c.scan});
    }
}

Key withAlternates(Key k, std::initializer_list<Alternate> table) {
    if (k.extended()) return k;
    for (const Alternate& a : table)
        if (k.ch == static_cast<unsigned char>(a.ch)) return {0, a.scan};
    return k;
}
