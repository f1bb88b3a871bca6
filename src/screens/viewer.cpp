// The article viewer: fetching, paging, ROT13 and help.
#include <algorithm>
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

// The first page from the part of the article that is in (`part` ends in
// a terminating line of its own); false while a page of lines and the end
// of the header block are not in yet.
bool drawEarlyPage(const std::string& part) {
    bool drawn = false;
    splitArticle(decodeArticle(part), listRows, [&](const std::vector<std::string>& text) {
        if (std::find(text.begin(), text.end(), " ") == text.end()) return;
        clearScreen(textColor);
        std::vector<std::string> rows = layOutArticle(text, v.layout, screenWidth());
        for (int i = 0; i < listRows && i < static_cast<int>(rows.size()); ++i)
            writeAt(rows[static_cast<size_t>(i)], i + 1, 0, i == 0 ? cursorColor : textColor);
        flushScreen();
        drawn = true;
    });
    return drawn;
}

// Reads the whole block, portion after portion; each portion but the last
// ends in a terminating line of its own, which goes.
bool readWholeArticle(std::string& block) {
    std::string portion;
    bool early = true;
    readTextResponse(foregroundConnection, block, earlyPortion);
    while (foregroundConnection.responseTruncated) {
        if (early) early = block.size() < earlyLimit && !drawEarlyPage(block);
        block.resize(block.size() - 3);
        readTextResponse(foregroundConnection, portion, early ? earlyPortion : textBlockCap);
        block += portion;
    }
    return foregroundConnection.error == NetError::none;
}

// Fetches the article into `block`, whatever its size; false (after saying
// why) when it cannot be shown.
bool fetchArticle(const std::string& group, ArticleNumber number, std::string& block) {
    std::unique_lock<std::mutex> lock(connectionLock);
    std::string line;
    // A connection error (the user gave up, the server went silent) leaves
    // nothing to show: back to the list.
    if (useGroup(foregroundConnection, group, line) / 100 != 2) return refuse(), false;
    if (requestArticle(foregroundConnection, number, line) / 100 != 2) {
        refuse();
        if (foregroundConnection.error != NetError::none) return false;
        lock.unlock();
        // The list named it, the server no longer has it (423, cancelled
        // or expired): said, not just beeped.
        clearScreen(plainColor);
        showCursorAt(2, 0);
        print("The news server does not give article " + std::to_string(number) + ": " + line +
              "\nPress a key.\n");
        waitForKey();
        return false;
    }
    return readWholeArticle(block);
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
        if (!pending) touchServer(firstGroup());
        Key k = pending ? next : withAlternates(readKey(), alternates);
        pending = false;
        if (k.isScan(keys::resize)) layOut();
        if (k.is(keys::space) && !onLastPage()) k = {0, keys::pgDn};
        if (move(k)) continue;
        if (k.isScan(keys::f1))
            showViewerHelp();
        else if (k.isScan(keys::f3) || k.is(keys::esc))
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
    if (!fetchArticle(group, number, v.raw))
        return foregroundConnection.error == NetError::none ? viewerBack : viewerUnavailable;
    v.rotated = false;
    std::optional<std::string> xref = articleHeader(v.raw, "Xref:");
    v.xref = xref ? headerValue(*xref) : "";
    v.group = group;
    v.number = number;
    v.layout.pan = 0;
    v.text = splitArticle(decodeArticle(v.raw), 0, nullptr, std::string::npos);
    v.position = {};
    hideCursor();
    layOut();
    drawPage();
    // The next one comes in while this one is read.
    if (ahead > 0) sendArticleAhead(foregroundConnection, ahead);
    int result = keyLoop();
    v.lines.clear();
    v.lines.shrink_to_fit();
    v.text.clear();
    v.text.shrink_to_fit();
    v.raw.clear();
    v.lineCount = 0;
    return result;
}
