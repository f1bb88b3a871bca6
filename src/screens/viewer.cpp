// The article viewer: fetching, paging, ROT13 and help.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>

#include "compose/compose.h"
#include "console/console.h"
#include "mime/mime.h"
#include "nntp/nntp.h"
#include "screens/article_view.h"
#include "screens/screens.h"

ArticleView articleView;

namespace {

ArticleView& v = articleView;

const char* const viewerKeyLine =
    "F1=HLP F2=REPLY F3=QUIT F4=SAVE F5=FILE F6=MAIL F7=PREV  F8=NEXT  F10=CANCEL    ";

const std::initializer_list<Alternate> alternates = {
    {'1', keys::f1},  {'2', keys::f2},      {'3', keys::f3},       {'4', keys::f4},
    {'5', keys::f5},  {'6', keys::f6},      {'7', keys::f7},       {'8', keys::f8},
    {'0', keys::f10}, {'r', keys::shiftF1}, {'s', keys::shiftF10},
};

std::string padded(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// While the rest of a large article comes, lines= counts the rows that
// have come so far: the total is not known until it is in.
void formatStatus(const std::string& group, ArticleNumber number) {
    char numbers[80];
    snprintf(numbers, sizeof numbers, " msg=%-10lld lines=%-5d curr=%-5d ",
             static_cast<long long>(number), v.lineCount, v.position.cursor + 1);
    v.viewStatusLine = " Group " + padColumns(group, 34 + extraColumns()) + numbers;
}

// The current-line field: the last six characters of the status line.
size_t currField() {
    return v.viewStatusLine.size() - 6;
}

void updateCurrField() {
    char buf[16];
    snprintf(buf, sizeof buf, "%-5d ", v.position.cursor + 1);
    v.viewStatusLine.replace(currField(), 6, buf, 6);
}

void writeCurrField() {
    writeAt(std::string_view(v.viewStatusLine).substr(currField()), 0, screenWidth() - 6,
            statusColor);
}

ListView& lines() {
    static ListView list(v.position,
                         {[] { return v.lineCount; },
                          [](int index, int row, bool cursor) {
                              writeAt(v.lines[static_cast<size_t>(index)], row, 0,
                                      cursor ? cursorColor : textColor);
                          },
                          drawStatusAndKeys,
                          [] {
                              updateCurrField();
                              writeCurrField();
                          },
                          textColor},
                         {.clicksPage = true});
    return list;
}

void refuse() {
    beep(100, 100);
}

bool move(const Key& k) {
    return lines().move(k);
}

void showViewerHelp() {
    clearScreen(plainColor);
    int row = 0;
    std::span<const HelpLine> lines = helpLines(HelpScreen::viewer);
    for (const HelpLine& line : lines) {
        writeAt(padded(line.text, 60), row, 0, statusColor);
        if (*line.alternate) writeAt(std::string("or ") + line.alternate, row, 62, statusColor);
        ++row;
    }
    writeAt("Press any Key to return.", helpReturnRow(lines.size()), 0, cursorColor);
    waitForKey();
    drawPage();
}

// The rows for the screen's width and the layout chosen; the status line
// counts them.
void layOut() {
    v.lines = layOutArticle(v.text, v.layout, screenWidth());
    // ROT13 keeps every byte's place: the rows of the plain text serve.
    if (v.rotated)
        for (std::string& row : v.lines)
            rot13(row);
    v.lineCount = static_cast<int>(v.lines.size());
    lines().keepCursorInView();
    formatStatus(v.group, v.number);
}

void relayOutFromTop() {
    v.position = {};
    layOut();
    drawPage();
}

// The headers are chosen by their plain names, and saving, quoting and
// following up take the state shown.
void rot13Article() {
    v.rotated = !v.rotated;
    layOut();
    drawPage();
}

void toggleWrap() {
    v.layout.wrap = !v.layout.wrap;
    v.layout.pan = 0;
    relayOutFromTop();
}

void toggleHeaders() {
    v.layout.allHeaders = !v.layout.allHeaders;
    relayOutFromTop();
}

// Left and Right move cut lines by a quarter of the screen.
void pan(int direction) {
    int step = screenWidth() / 4;
    if (v.layout.wrap || (direction < 0 && v.layout.pan == 0)) return refuse();
    v.layout.pan = std::max(0, v.layout.pan + direction * step);
    layOut();
    drawPage();
}

bool onLastPage() {
    return v.position.top + listRows >= v.lineCount;
}

// Until the first page is drawn the article is read in small portions, so
// that a large one shows while the rest of it is still coming; past this
// much the first page is left to the whole article.
constexpr size_t earlyPortion = 16 * 1024;
constexpr size_t earlyLimit = 32 * earlyPortion;

// A large article while its rest comes: the bytes so far, without a
// terminating line, taken in between keys. v.raw stays empty until the
// article is whole, so that nothing saves, quotes or answers a part of it
// as if it were all.
struct Arrival {
    std::string block;
    bool coming = false;
    bool laidOut = true;     // the rows show all that has come
    ArticleNumber ahead = 0; // asked for once this one is whole
};

Arrival arrival;

// The lines of the whole lines that have come. The bottom rule is not
// reached yet.
std::vector<std::string> arrivedText(std::string_view block) {
    size_t end = block.rfind("\r\n");
    std::string part(block.substr(0, end == std::string_view::npos ? 0 : end + 2));
    part += ".\r\n";
    std::vector<std::string> text =
        splitArticle(decodeArticle(part), 0, nullptr, std::string::npos);
    if (!text.empty() && text.back() == bottomRule) text.pop_back();
    return text;
}

// The end of the header block and a page of rows, as the layout shows
// them, are in `part` (without its terminating line).
bool firstPageIn(std::string_view part) {
    std::vector<std::string> text = arrivedText(part);
    if (std::find(text.begin(), text.end(), " ") == text.end()) return false;
    return static_cast<int>(layOutArticle(text, v.layout, screenWidth()).size()) >= listRows;
}

// Reads the block portion after portion until it is whole or, for a large
// one, until its first page is in: the rest is then taken in while the
// user reads (arrival.coming).
bool readArticle(std::string& block) {
    Connection& c = foregroundConnection;
    std::string portion;
    readTextResponse(c, block, earlyPortion);
    while (c.responseTruncated) {
        bool early = block.size() < earlyLimit;
        // Each portion but the last ends in a terminating line of its own.
        block.resize(block.size() - 3);
        if (early && firstPageIn(block)) return arrival.coming = true;
        readTextResponse(c, portion, early ? earlyPortion : textBlockCap);
        block += portion;
    }
    return c.error == NetError::none;
}

void askAhead() {
    if (arrival.ahead > 0) sendArticleAhead(foregroundConnection, arrival.ahead);
}

// The whole article is in: its rows replace those of the part with the
// page kept where it is, and the next article is asked for.
void adoptWholeArticle() {
    arrival.coming = false;
    v.raw = std::move(arrival.block);
    arrival.block.clear();
    v.text = splitArticle(decodeArticle(v.raw), 0, nullptr, std::string::npos);
    layOut();
    drawPage();
    askAhead();
}

// Takes in what has come of the rest, without waiting.
void takeArrived() {
    size_t before = arrival.block.size();
    bool whole = gatherTextResponse(foregroundConnection, arrival.block);
    if (arrival.block.size() != before) arrival.laidOut = false;
    if (whole) adoptWholeArticle();
}

// The rows of all that has come; false when they are so already.
bool layOutArrived() {
    if (arrival.laidOut) return false;
    arrival.laidOut = true;
    v.text = arrivedText(arrival.block);
    layOut();
    return true;
}

// Waits until `needed` rows have come, or the whole article (INT_MAX);
// false when the user gave the wait up or the server went silent.
bool waitForRows(int needed) {
    bool changed = false;
    for (;;) {
        if (needed != INT_MAX) changed = layOutArrived() || changed;
        if (!arrival.coming || v.lineCount >= needed) break;
        // A wait may leave its notice on the key line.
        changed = true;
        bool more = awaitTextResponse(foregroundConnection, arrival.block);
        arrival.laidOut = false;
        if (!more) return false;
        if (!foregroundConnection.responseTruncated) adoptWholeArticle();
    }
    if (changed) drawPage();
    return true;
}

bool leaves(const Key& k) {
    return k.isScan(keys::f3) || k.is(keys::esc);
}

// Keys that need only what has come: moving back or within it, and the
// layout of its lines.
bool actsOnWhatHasCome(const Key& k) {
    for (unsigned char scan : {keys::resize, keys::up, keys::pgUp, keys::home, keys::left,
                               keys::right, keys::shiftF1, keys::leftClick})
        if (k.isScan(scan)) return true;
    return k.is('h') || k.is('l');
}

// The rows a move forward needs to land where it would in the whole
// article (a page down is cut short at the last row); every other key
// needs all of it.
int rowsNeeded(const Key& k) {
    if (k.isScan(keys::down)) return v.position.cursor + 2;
    if (k.isScan(keys::pgDn) || k.isScan(keys::rightClick) || k.is(keys::space))
        return v.position.top + 2 * listRows;
    return INT_MAX;
}

// While the rest of the article comes, a key that needs more of it than
// has come waits for that; false when the viewer is left, the article
// given up unread.
bool readyFor(const Key& k) {
    if (!arrival.coming || actsOnWhatHasCome(k)) return true;
    if (!leaves(k) && waitForRows(rowsNeeded(k))) return true;
    abandonTextResponse(foregroundConnection);
    return false;
}

// The next key. While the rest of the article comes, it is taken in as it
// arrives; the connection carries nothing else until it is in.
Key nextKey() {
    while (arrival.coming) {
        // What is drawn shows before more is taken in: on a fast link the
        // rest is there at once, and the first page would wait for all of
        // it to be laid out.
        flushScreen();
        takeArrived();
        if (!arrival.coming || keyWaiting()) break;
        // Esc is taken by the wait itself.
        if (waitReadable(foregroundConnection.fd, -1) == -1) return {keys::esc, 0};
    }
    if (!arrival.coming) touchServer(firstGroup());
    return withAlternates(readKey(), alternates);
}

// What came of asking for an article: its block, its absence on the
// server (said, and taken as read), or nothing to show.
enum class Fetched { whole, gone, notShown };

// Fetches the article into `block`, whatever its size.
Fetched fetchArticle(const std::string& group, ArticleNumber number, std::string& block) {
    std::unique_lock<std::mutex> lock(connectionLock);
    std::string line;
    bool groupRefused;
    if (openArticle(foregroundConnection, group, number, line, groupRefused) / 100 != 2) {
        refuse();
        // A refused group or a connection error (the user gave up, the
        // server went silent) leaves nothing to show: back to the list,
        // the article still unread.
        if (groupRefused || foregroundConnection.error != NetError::none) return Fetched::notShown;
        lock.unlock();
        // The list named it, the server no longer has it (423, cancelled
        // or expired): said, not just beeped.
        clearScreen(plainColor);
        showCursorAt(2, 0);
        print("The news server does not give article " + std::to_string(number) + ": " + line +
              "\nPress a key.\n");
        waitForKey();
        return Fetched::gone;
    }
    return readArticle(block) ? Fetched::whole : Fetched::notShown;
}

// "News added to file" stays on the key line until the next key, which
// then acts as a command of its own.
ShownArticle shown() {
    return {v.raw, v.rotated};
}

// The dialogues of composition leave the screen to the viewer to redraw.
void afterDialogue(void (*dialogue)(const ShownArticle&)) {
    dialogue(shown());
    drawPage();
}

void replyOnTheServer() {
    {
        std::lock_guard<std::mutex> lock(connectionLock);
        followUp(shown());
    }
    drawPage();
}

bool confirmAppend(const std::optional<std::string>& path, Key& next) {
    if (!path) return false;
    showNotice("News added to file " + *path);
    next = readKey();
    writeAt(padColumns(viewerKeyLine, screenWidth()), listRows + 1, 0, statusColor);
    return true;
}

int keyLoop() {
    Key next;
    bool pending = false;
    for (;;) {
        Key k = pending ? next : nextKey();
        pending = false;
        if (!readyFor(k)) return viewerUnavailable;
        if (k.isScan(keys::resize)) layOut();
        if (k.is(keys::space) && !onLastPage()) k = {0, keys::pgDn};
        if (move(k)) continue;
        if (k.isScan(keys::f1))
            showViewerHelp();
        else if (leaves(k))
            return viewerBack;
        else if (k.isScan(keys::f7))
            return viewerPrevious;
        else if (k.isScan(keys::f8))
            return viewerNext;
        else if (k.isScan(keys::del))
            return viewerDelete;
        else if (k.is(keys::space) || k.is('\t'))
            return viewerNextUnread;
        else if (k.isScan(keys::shiftF1))
            rot13Article();
        else if (k.is('l'))
            toggleWrap();
        else if (k.is('h'))
            toggleHeaders();
        else if (k.isScan(keys::left) || k.isScan(keys::right))
            pan(k.isScan(keys::left) ? -1 : +1);
        else if (k.isScan(keys::f2))
            replyOnTheServer();
        else if (k.isScan(keys::f6))
            afterDialogue(replyByMail);
        else if (k.isScan(keys::f10))
            afterDialogue(cancelArticle);
        else if (k.isScan(keys::shiftF10))
            afterDialogue(supersedeArticle);
        else if (k.isScan(keys::f4))
            pending = confirmAppend(appendArticle(std::nullopt), next);
        else if (k.isScan(keys::f5))
            pending = confirmAppend(askAndAppendArticle(), next);
        else if (k.is('p'))
            savePart();
    }
}

} // namespace

void drawStatusAndKeys() {
    writeAt(v.viewStatusLine, 0, 0, statusColor);
    writeAt(padColumns(viewerKeyLine, screenWidth()), listRows + 1, 0, statusColor);
}

void drawPage() {
    lines().redraw();
}

int viewArticle(const std::string& group, ArticleNumber number, ArticleNumber ahead) {
    v.xref.clear();
    arrival = {};
    arrival.ahead = ahead;
    std::string block;
    if (Fetched f = fetchArticle(group, number, block); f != Fetched::whole)
        return f == Fetched::gone ? viewerBack : viewerUnavailable;
    v.rotated = false;
    // The header block is whole even while the rest comes.
    std::optional<std::string> xref = articleHeader(block, "Xref:");
    v.xref = xref ? headerValue(*xref) : "";
    v.group = group;
    v.number = number;
    v.layout.pan = 0;
    if (arrival.coming) {
        arrival.block = std::move(block);
        v.text = arrivedText(arrival.block);
    } else {
        v.raw = std::move(block);
        v.text = splitArticle(decodeArticle(v.raw), 0, nullptr, std::string::npos);
    }
    v.position = {};
    hideCursor();
    layOut();
    drawPage();
    // The next one comes in while this one is read.
    if (!arrival.coming) askAhead();
    int result = keyLoop();
    arrival = {};
    v.lines.clear();
    v.lines.shrink_to_fit();
    v.text.clear();
    v.text.shrink_to_fit();
    v.raw.clear();
    v.lineCount = 0;
    return result;
}
