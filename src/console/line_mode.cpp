// Line-mode messages and answers while the screen is ours.
#include <cstdio>
#include <curses.h>
#include <termios.h>

#include <cerrno>
#include <unistd.h>

#include "console/console.h"
#include "console/private.h"

namespace {

void putText(std::string_view text) {
    std::wstring w = displayText(text, 1 << 30);
    // Line ends come through displayText as control pictures; put them back.
    for (wchar_t& c : w)
        if (c == 0x240A) c = L'\n';
    applyAttribute(plainColor);
    addnwstr(w.c_str(), static_cast<int>(w.size()));
}

} // namespace

void print(std::string_view text) {
    std::lock_guard<std::recursive_mutex> g(consoleMutex());
    if (!consoleActive()) {
        std::string safe = terminalSafe(text);
        fwrite(safe.data(), 1, safe.size(), stdout);
        return;
    }
    putText(text);
    refresh();
}

// Before the screen is ours the terminal edits and echoes the line.
// The wait runs in the event loop, so that a request to end (a signal)
// is acted on while the question waits for its answer.
static std::string readTerminalLine(size_t capacity) {
    std::string line;
    for (;;) {
        if (!waitTerminalLine()) continue;
        char c;
        ssize_t n = read(0, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            if (line.empty()) exitOnTerminalLoss();
            break;
        }
        if (c == '\n') break;
        if (line.size() < capacity) line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Echo goes off before the prompt shows: an answer typed as soon as the
// prompt appears is never echoed.
static std::string readPlainLine(size_t capacity, bool echo, std::string_view prompt) {
    termios saved{};
    bool quiet = !echo && tcgetattr(0, &saved) == 0;
    if (quiet) {
        termios noEcho = saved;
        noEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(0, TCSANOW, &noEcho);
    }
    print(prompt);
    std::string line = readTerminalLine(capacity);
    if (quiet) {
        tcsetattr(0, TCSANOW, &saved);
        fputs("\n", stdout);
    }
    return line;
}

static std::string readAnswer(size_t capacity, bool echo, std::string_view prompt = {}) {
    int row, column;
    {
        std::lock_guard<std::recursive_mutex> g(consoleMutex());
        if (!consoleActive()) return readPlainLine(capacity, echo, prompt);
        print(prompt);
        getyx(stdscr, row, column);
    }
    std::string line;
    for (;;) {
        Key k = readKey();
        if (k.is(keys::enter)) break;
        if (k.is(keys::backspace)) {
            while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80)
                line.pop_back();
            if (!line.empty()) line.pop_back();
        } else if (!k.extended() && k.ch >= 0x20 && k.ch != 0x7F && line.size() < capacity) {
            line += static_cast<char>(k.ch);
        } else {
            continue;
        }
        if (!echo) continue;
        std::lock_guard<std::recursive_mutex> g(consoleMutex());
        move(row, column);
        clrtoeol();
        putText(line);
    }
    print("\n");
    return line;
}

std::string readLine(size_t capacity) {
    return readAnswer(capacity, true);
}

std::string readSecret(std::string_view prompt, size_t capacity) {
    return readAnswer(capacity, false, prompt);
}

void (*terminalLost)() = nullptr;

void setTerminalLossHandler(void (*handler)()) {
    terminalLost = handler;
}

void exitOnTerminalLoss() {
    if (terminalLost) terminalLost();
    _exit(1);
}
