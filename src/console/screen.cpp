// Full-screen output on ncursesw and keyboard input from the terminal.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <curses.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/console.h"
#include "console/private.h"

int screenRows = 25;
int listRows = 22;

namespace {

std::recursive_mutex consoleLock;
std::atomic<bool> active{false};
// Once stopped for good the screen is never started again: a late draw
// must not put the terminal back into curses mode.
bool ended = false;
int messageFd = -1;
void (*takeMessages)(bool idle) = nullptr;
pid_t foregroundChild = 0;
std::string farewell;
std::string input; // bytes read from the terminal and not yet decoded
// A size change wakes the key wait through this pipe.
int resizePipe[2] = {-1, -1};
bool resized = false;
short pairs[256];
short nextPair = 1;

// PC colour order to curses colours.
const short pcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                             COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short cursesColor(int pc, bool& bold) {
    short c = pcToCurses[pc & 7];
    if (pc & 8) {
        if (COLORS >= 16)
            c = static_cast<short>(c + 8);
        else
            bold = true;
    }
    return c;
}

} // namespace

void applyAttribute(unsigned char a) {
    bool bold = false;
    if (!pairs[a] && has_colors() && nextPair < COLOR_PAIRS) {
        bool bgBold = false;
        init_pair(nextPair, cursesColor(a & 0x0F, bold), cursesColor(a >> 4, bgBold));
        pairs[a] = nextPair++;
    }
    cursesColor(a & 0x0F, bold);
    attr_set(bold ? A_BOLD : A_NORMAL, pairs[a], nullptr);
}

namespace {

int columns() {
    return COLS;
}

// Before the screen is ours, a key is read from the plain terminal with
// its line editing and echo off for the moment.
struct RawWhileInactive {
    termios saved{};
    bool changed = false;
    RawWhileInactive() {
        if (active || tcgetattr(0, &saved) != 0) return;
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        changed = tcsetattr(0, TCSANOW, &raw) == 0;
    }
    ~RawWhileInactive() {
        if (changed) tcsetattr(0, TCSANOW, &saved);
    }
};

void onResize(int) {
    int saved = errno;
    if (resizePipe[1] >= 0) (void)!write(resizePipe[1], "r", 1);
    errno = saved;
}

void watchResizes() {
    if (pipe2(resizePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = onResize;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, nullptr);
}

// The terminal's new size for curses and the screens.
void applyResize() {
    char drain[64];
    while (read(resizePipe[0], drain, sizeof drain) > 0) {
    }
    winsize ws{};
    if (ioctl(1, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0) return;
    std::lock_guard<std::recursive_mutex> g(consoleLock);
    resize_term(ws.ws_row, ws.ws_col);
    screenRows = ws.ws_row;
    listRows = screenRows > 4 ? screenRows - 3 : 1;
    clearok(curscr, TRUE);
}

// What one turn of the loop saw.
struct Turn {
    bool input = false;    // the terminal sent bytes (now in `input`)
    bool messages = false; // something was posted
    bool watched = false;  // the watched descriptor is ready
    bool lost = false;     // the terminal is gone
};

// One turn of the event loop: the keyboard, resizes, posted messages and
// one descriptor of the caller's, for at most `timeoutMs` (-1: no limit).
Turn loopTurn(int watchFd, short events, int timeoutMs, bool keyboard = true) {
    std::optional<RawWhileInactive> raw;
    if (keyboard) raw.emplace();
    pollfd p[4] = {{keyboard ? 0 : -1, POLLIN, 0},
                   {resizePipe[0], POLLIN, 0},
                   {messageFd, POLLIN, 0},
                   {watchFd, events, 0}};
    Turn t;
    int r = poll(p, 4, timeoutMs);
    if (r <= 0) return t;
    if (p[1].revents & POLLIN) {
        applyResize();
        resized = true;
    }
    t.messages = (p[2].revents & POLLIN) != 0;
    t.watched = (p[3].revents & (events | POLLHUP | POLLERR)) != 0;
    if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) return t;
    char buf[256];
    ssize_t n = read(0, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        t.lost = true;
        return t;
    }
    if (n > 0) input.append(buf, static_cast<size_t>(n));
    t.input = n > 0;
    return t;
}

// The descriptor watched while a key is awaited, and what takes its bytes.
int (*keyWaitWatched)() = nullptr;
void (*keyWaitReady)() = nullptr;

// Reads what the terminal has sent, waiting at most `timeoutMs` (-1: no
// limit) and taking posted messages and the watched descriptor's bytes
// meanwhile. False when the terminal is gone.
bool readInput(int timeoutMs) {
    if (takeMessages) takeMessages(true);
    int fd = keyWaitWatched ? keyWaitWatched() : -1;
    Turn t = loopTurn(fd, POLLIN, timeoutMs);
    if (t.messages && takeMessages) takeMessages(true);
    if (t.watched && keyWaitReady) keyWaitReady();
    return !t.lost;
}

int idleMs = -1;
void (*onIdle)() = nullptr;

// A key wait with the idle timer: when no key comes for that long, the
// timer's work is done and the wait goes on.
bool waitForInput() {
    using clock = std::chrono::steady_clock;
    auto due = clock::now() + std::chrono::milliseconds(idleMs);
    for (;;) {
        int left = -1;
        if (onIdle)
            left = static_cast<int>(std::max<long>(
                0,
                std::chrono::duration_cast<std::chrono::milliseconds>(due - clock::now()).count()));
        size_t before = input.size();
        if (!readInput(left)) return false;
        if (input.size() != before || resized || !onIdle) return true;
        if (clock::now() >= due) {
            onIdle();
            due = clock::now() + std::chrono::milliseconds(idleMs);
        }
    }
}

} // namespace

std::recursive_mutex& consoleMutex() {
    return consoleLock;
}
bool consoleActive() {
    return active;
}

bool querySize(std::string& message) {
    winsize ws{};
    if (!isatty(0) || ioctl(1, TIOCGWINSZ, &ws) != 0) {
        message = "velk needs a terminal.\n";
        return false;
    }
    // A terminal that does not know its size is taken as the classic 80x24.
    if (ws.ws_row == 0 && ws.ws_col == 0) ws.ws_row = 24, ws.ws_col = 80;
    if (ws.ws_row < 24 || ws.ws_col < 80) {
        message = "velk needs a terminal of at least 80 columns and 24 rows (this one has " +
                  std::to_string(ws.ws_col) + " columns and " + std::to_string(ws.ws_row) +
                  " rows).\n";
        return false;
    }
    screenRows = ws.ws_row;
    listRows = screenRows - 3;
    return true;
}

namespace {

bool mouseReports = false;

// Button presses and the wheel, where terminfo says the terminal reports
// them (SGR form, which has no column limit).
void reportMouse(bool on) {
    if (!mouseReports) return;
    fputs(on ? "\x1b[?1000h\x1b[?1006h" : "\x1b[?1006l\x1b[?1000l", stdout);
    fflush(stdout);
}

bool terminalHasMouse() {
    const char* s = tigetstr(const_cast<char*>("kmous"));
    return s && s != reinterpret_cast<const char*>(-1) && *s;
}

} // namespace

// A terminal made narrower than the classic screen keeps its layout, cut.
int screenWidth() {
    return std::max(COLS, screenColumns);
}

void startConsole() {
    std::lock_guard<std::recursive_mutex> g(consoleLock);
    if (active || ended) return;
    initscr();
    raw();
    noecho();
    nonl();
    typeahead(-1);
    if (has_colors()) start_color();
    scrollok(stdscr, TRUE);
    learnTerminalKeys();
    mouseReports = terminalHasMouse();
    reportMouse(true);
    watchResizes();
    screenRows = LINES;
    listRows = screenRows > 4 ? screenRows - 3 : 1;
    active = true;
}

void stopConsole() {
    std::lock_guard<std::recursive_mutex> g(consoleLock);
    // An editor still running would keep the terminal from the shell.
    if (foregroundChild > 0) kill(foregroundChild, SIGTERM);
    ended = true;
    if (!active) return;
    active = false;
    curs_set(1);
    reportMouse(false);
    endwin();
    if (!farewell.empty()) fputs(terminalSafe(farewell).c_str(), stdout);
    fflush(stdout);
}

void emergencyStopConsole() {
    std::unique_lock<std::recursive_mutex> g(consoleLock, std::defer_lock);
    for (int i = 0; i < 20 && !g.try_lock(); ++i)
        usleep(10000);
    ended = true;
    if (!active) return;
    active = false;
    reportMouse(false);
    endwin();
    fflush(stdout);
}

void showNotice(std::string_view text) {
    std::lock_guard<std::recursive_mutex> g(consoleLock);
    if (!active) {
        print(std::string(text) + "\n");
        return;
    }
    writeAt(std::string(static_cast<size_t>(columns()), ' '), listRows + 1, 0, confirmColor);
    writeAt(text, listRows + 1, 0, confirmColor);
    refresh();
}

void suspendConsole() {
    std::lock_guard<std::recursive_mutex> g(consoleLock);
    if (!active) return;
    def_prog_mode();
    reportMouse(false);
    endwin();
    fflush(stdout);
}

void resumeConsole() {
    std::lock_guard<std::recursive_mutex> g(consoleLock);
    if (!active) return;
    reset_prog_mode();
    reportMouse(true);
    clearok(curscr, TRUE);
    refresh();
}

void writeAt(std::string_view text, int row, int column, unsigned char attribute) {
    std::lock_guard<std::recursive_mutex> g(consoleLock);
    startConsole();
    if (row < 0 || row >= LINES || column < 0 || column >= columns()) return;
    std::wstring w = displayText(text, columns() - column);
    applyAttribute(attribute);
    // The last cell of the last row must not scroll the screen.
    scrollok(stdscr, FALSE);
    mvaddnwstr(row, column, w.c_str(), static_cast<int>(w.size()));
    scrollok(stdscr, TRUE);
}

void clearScreen(unsigned char attribute) {
    std::lock_guard<std::recursive_mutex> g(consoleLock);
    startConsole();
    std::string blanks(static_cast<size_t>(columns()), ' ');
    for (int r = 0; r <= listRows + 2 && r < LINES; ++r)
        writeAt(blanks, r, 0, attribute);
}

void hideCursor() {
    std::lock_guard<std::recursive_mutex> g(consoleLock);
    startConsole();
    curs_set(0);
}

void showCursorAt(int row, int column) {
    std::lock_guard<std::recursive_mutex> g(consoleLock);
    startConsole();
    curs_set(1);
    move(row, column);
}

void flushScreen() {
    std::lock_guard<std::recursive_mutex> g(consoleLock);
    if (active) refresh();
}

bool waitTerminalLine() {
    pollfd p[2] = {{0, POLLIN, 0}, {messageFd, POLLIN, 0}};
    if (poll(p, 2, -1) <= 0) return false;
    if ((p[1].revents & POLLIN) && takeMessages) takeMessages(false);
    return (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void setIdleTimer(int ms, void (*work)()) {
    idleMs = ms;
    onIdle = work;
}

void setKeyWaitWatch(int (*watched)(), void (*ready)()) {
    keyWaitWatched = watched;
    keyWaitReady = ready;
}

void setMessageSource(int fd, void (*take)(bool idle)) {
    messageFd = fd;
    takeMessages = take;
}

void waitForMessages() {
    Turn t = loopTurn(-1, 0, -1);
    if (t.lost) exitOnTerminalLoss();
}

bool pumpMessages(int timeoutMs) {
    Turn t = loopTurn(-1, 0, timeoutMs, false);
    if (t.messages && takeMessages) takeMessages(false);
    return t.messages;
}

std::atomic<bool> interruptsArePassed{false};

void passInterrupts(bool pass) {
    interruptsArePassed = pass;
}

bool interruptsPass() {
    return interruptsArePassed;
}

void setForegroundChild(pid_t pid) {
    std::lock_guard<std::recursive_mutex> g(consoleLock);
    foregroundChild = pid;
}

// A lone Esc in what was typed gives up; the other keys stay for later.
bool takeEscape() {
    for (size_t i = 0; i < input.size(); ++i) {
        if (input[i] != '\x1b') continue;
        bool sequence = i + 1 < input.size() && (input[i + 1] == '[' || input[i + 1] == 'O');
        if (sequence) continue;
        input.erase(i, 1);
        return true;
    }
    return false;
}

int waitReadable(int fd, int timeoutMs) {
    // Before the screen is ours standard input may be no terminal at all.
    Turn t = loopTurn(fd, POLLIN, timeoutMs, active);
    if (t.messages && takeMessages) takeMessages(false);
    if (t.lost) exitOnTerminalLoss();
    if (t.watched) return 1;
    if (t.input && takeEscape()) return -1;
    return t.input || t.messages ? 2 : 0;
}

Key readKey() {
    flushScreen();
    Key key;
    for (;;) {
        if (resized) {
            resized = false;
            return {0, keys::resize};
        }
        size_t used = decodeKey(input, true, key);
        if (used == 0 && !input.empty()) {
            // A lone Esc, or the start of a sequence: wait briefly for more.
            size_t before = input.size();
            if (!readInput(80)) exitOnTerminalLoss();
            if (input.size() == before) used = decodeKey(input, false, key);
        }
        if (used > 0) {
            input.erase(0, used);
            return key;
        }
        if (input.empty() && !resized && !waitForInput()) exitOnTerminalLoss();
    }
}

bool keyWaiting() {
    return resized || !input.empty();
}

// Messages and questions stay as they are when the size changes.
Key readRealKey() {
    Key k;
    do
        k = readKey();
    while (k.isScan(keys::resize));
    return k;
}

int waitForKey() {
    Key k = readRealKey();
    return k.extended() ? k.scan : k.ch;
}

int readChar() {
    Key k = readRealKey();
    return k.extended() ? 0 : k.ch;
}

void keepAfterExit(std::string_view text) {
    std::lock_guard<std::recursive_mutex> g(consoleLock);
    if (active) farewell += text;
}

void printFarewell(std::string_view text) {
    keepAfterExit(text);
    print(text);
}

void beep(int hertz, int milliseconds) {
    {
        std::lock_guard<std::recursive_mutex> g(consoleLock);
        if (active) {
            ::beep();
            refresh();
        } else {
            fputs("\a", stdout);
        }
    }
    // Tests tell the tones apart by this record.
    if (const char* log = getenv("VELKBEEPLOG")) {
        if (FILE* f = fopen(log, "a")) {
            fprintf(f, "%d %d\n", hertz, milliseconds);
            fclose(f);
        }
    }
}
