#include "support/terminal.h"

#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return name;
}

// The inherited environment with the test's changes. LINES and COLUMNS would override the
// pty size in curses, so they never get through.
std::vector<std::string> buildEnv(const Terminal::Env& changes) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        size_t eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    vars.erase("LINES");
    vars.erase("COLUMNS");
    vars["TERM"] = "xterm-256color";
    for (const auto& [name, value] : changes) {
        if (value == kUnset)
            vars.erase(name);
        else
            vars[name] = value;
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : vars)
        out.push_back(name + "=" + value);
    return out;
}

std::vector<char*> cStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

void writeErr(const char* a, const char* b) {
    (void)!write(2, a, std::strlen(a));
    (void)!write(2, b, std::strlen(b));
    (void)!write(2, "\n", 1);
}

// Runs in the forked child, so it sticks to async-signal-safe calls: the test process may
// have other threads (the fake server) holding locks.
[[noreturn]] void runChild(int slave, const char* path, char** argv, char** envp, const char* cwd) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGWINCH, SIGTSTP})
        signal(sig, SIG_DFL);
    if (login_tty(slave) != 0) _exit(126);
    if (*cwd && chdir(cwd) != 0) {
        writeErr("cannot change to directory ", cwd);
        _exit(126);
    }
    execve(path, argv, envp);
    writeErr("cannot run ", path);
    _exit(127);
}

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// libvterm keeps SGR colours as palette indexes, but RGB is mapped back through the palette
// in case a colour arrives as RGB.
Color toColor(VTerm* vt, const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return {-1};
    if (VTERM_COLOR_IS_INDEXED(&c)) return {c.indexed.idx};
    VTermState* state = vterm_obtain_state(vt);
    for (int i = 0; i < 256; ++i) {
        VTermColor p;
        vterm_state_get_palette_color(state, i, &p);
        vterm_state_convert_color_to_rgb(state, &p);
        if (p.rgb.red == c.rgb.red && p.rgb.green == c.rgb.green && p.rgb.blue == c.rgb.blue)
            return {i};
    }
    return {-2};
}

} // namespace

struct TerminalCallbacks {
    static void output(const char* s, size_t len, void* user) {
        // Answers to terminal queries go back to the program as if typed.
        auto* t = static_cast<Terminal*>(user);
        (void)!write(t->master_, s, len);
    }
    static int bell(void* user) {
        ++static_cast<Terminal*>(user)->bells_;
        return 1;
    }
    static int termProp(VTermProp prop, VTermValue* val, void* user) {
        auto* t = static_cast<Terminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) t->cursorVisible_ = val->boolean;
        if (prop == VTERM_PROP_ALTSCREEN) t->altScreen_ = val->boolean;
        return 1;
    }
    // libvterm keeps the pointer, so the table lives as long as the program.
    static const VTermScreenCallbacks* screen() {
        static const VTermScreenCallbacks callbacks = [] {
            VTermScreenCallbacks c{};
            c.settermprop = &termProp;
            c.bell = &bell;
            return c;
        }();
        return &callbacks;
    }
};

Terminal::Terminal(std::vector<std::string> argv, Env env, int rows, int cols, std::string cwd)
    : rows_(rows), cols_(cols) {
    if (argv.empty()) throw std::invalid_argument("Terminal needs a program to run");
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &TerminalCallbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, TerminalCallbacks::screen(), this);
    // xterm has an alternate screen; without it the primary screen would be lost on exit.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    spawn(argv, env, cwd);
}

void Terminal::spawn(const std::vector<std::string>& argv, const Env& env, const std::string& cwd) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);

    // Everything the child needs is built before fork.
    std::string path = findProgram(argv[0]);
    std::vector<std::string> args = argv;
    std::vector<std::string> envStrings = buildEnv(env);
    std::vector<char*> cArgs = cStrings(args);
    std::vector<char*> cEnv = cStrings(envStrings);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) runChild(slave_, path.c_str(), cArgs.data(), cEnv.data(), cwd.c_str());
}

Terminal::~Terminal() {
    if (pid_ > 0 && !reaped_) {
        // The child leads its own session and process group; take its helpers down too.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        reap(true);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    vterm_free(vt_);
}

void Terminal::reap(bool block) {
    if (reaped_ || pid_ <= 0) return;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) {
        reaped_ = true;
        status_ = status;
    }
}

void Terminal::feed(const char* data, size_t len) {
    output_.append(data, len);
    vterm_input_write(vt_, data, len);
}

// Waits up to timeoutMs for output and feeds whatever is available. Returns whether any
// bytes arrived. Reading in bounded batches keeps a chatty program from starving callers.
bool Terminal::pump(int timeoutMs) {
    reap(false);
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    bool got = false;
    char buf[65536];
    for (int batch = 0; batch < 16; ++batch) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) break;
        feed(buf, static_cast<size_t>(n));
        got = true;
    }
    reap(false);
    return got;
}

void Terminal::send(const std::string& bytes) {
    size_t done = 0;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (done < bytes.size() && Clock::now() < deadline) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        } else {
            // The program is not reading its keyboard; keep its output flowing meanwhile.
            pump(10);
        }
    }
}

void Terminal::pause(int ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (msLeft(deadline) > 0)
        pump(msLeft(deadline));
}

void Terminal::press(Key k, int times) {
    for (int i = 0; i < times; ++i) {
        send(keySequence(k));
        if (k == Key::Esc) pause(100);
    }
}

bool Terminal::waitUntil(std::function<bool()> pred, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pump(0);
    while (!pred()) {
        if (msLeft(deadline) == 0) return false;
        pump(std::min(msLeft(deadline), 20));
    }
    return true;
}

bool Terminal::waitForText(const std::string& text, int timeoutMs) {
    return waitUntil([&] { return screen().find(text) != std::string::npos; }, timeoutMs);
}

bool Terminal::waitForRow(int r, const std::string& prefix, int timeoutMs) {
    return waitUntil([&] { return row(r).starts_with(prefix); }, timeoutMs);
}

void Terminal::settle(int quietMs, int maxMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(maxMs);
    auto quietUntil = Clock::now() + std::chrono::milliseconds(quietMs);
    while (msLeft(deadline) > 0 && msLeft(quietUntil) > 0) {
        if (pump(std::min(msLeft(quietUntil), msLeft(deadline))))
            quietUntil = Clock::now() + std::chrono::milliseconds(quietMs);
    }
}

std::string Terminal::row(int r) {
    if (r < 0 || r >= rows_) return "";
    std::string text;
    for (int c = 0; c < cols_; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        if (cell.chars[0] == static_cast<uint32_t>(-1)) continue; // right half of a wide char
        if (cell.chars[0] == 0) text += ' ';
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
            appendUtf8(text, cell.chars[i]);
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string Terminal::screen() {
    std::string all;
    for (int r = 0; r < rows_; ++r)
        all += (r ? "\n" : "") + row(r);
    return all;
}

namespace {
VTermScreenCell cellAt(VTermScreen* screen, int r, int c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
    return cell;
}
} // namespace

Color Terminal::fg(int r, int c) {
    return toColor(vt_, cellAt(screen_, r, c).fg, true);
}
Color Terminal::bg(int r, int c) {
    return toColor(vt_, cellAt(screen_, r, c).bg, false);
}
bool Terminal::bold(int r, int c) {
    return cellAt(screen_, r, c).attrs.bold;
}
bool Terminal::reverse(int r, int c) {
    return cellAt(screen_, r, c).attrs.reverse;
}
bool Terminal::underline(int r, int c) {
    return cellAt(screen_, r, c).attrs.underline;
}

std::pair<int, int> Terminal::cursor() {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row, pos.col};
}

int Terminal::waitExit(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!reaped_ && msLeft(deadline) > 0)
        pump(std::min(msLeft(deadline), 20));
    // The slave stays open here, so what the program wrote last is still in the pty. A
    // helper it left behind may go on writing, hence the bound.
    if (reaped_) settle(50, 2000);
    if (reaped_ && WIFEXITED(status_)) return WEXITSTATUS(status_);
    std::fprintf(stderr, "velk test terminal: %s\n", exitReport().c_str());
    return -1;
}

std::string Terminal::exitReport() const {
    if (!reaped_) return "program still running (pid " + std::to_string(pid_) + ")";
    if (WIFEXITED(status_))
        return "program exited with status " + std::to_string(WEXITSTATUS(status_));
    if (WIFSIGNALED(status_))
        return "program killed by signal " + std::to_string(WTERMSIG(status_)) + " (" +
               strsignal(WTERMSIG(status_)) + ")";
    return "program ended with wait status " + std::to_string(status_);
}

bool Terminal::echoRestored() {
    termios t{};
    if (tcgetattr(slave_, &t) != 0) return false;
    return (t.c_lflag & ECHO) && (t.c_lflag & ICANON);
}

void Terminal::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    // The kernel sends SIGWINCH to the pty's foreground process group, as with a real xterm.
    ioctl(master_, TIOCSWINSZ, &ws);
}

std::string keySequence(Key k) {
    static const std::pair<Key, const char*> sequences[] = {
        {Key::Enter, "\r"},
        {Key::Esc, "\x1b"},
        {Key::Space, " "},
        {Key::Up, "\x1b[A"},
        {Key::Down, "\x1b[B"},
        {Key::Right, "\x1b[C"},
        {Key::Left, "\x1b[D"},
        {Key::Home, "\x1b[H"},
        {Key::End, "\x1b[F"},
        {Key::PgUp, "\x1b[5~"},
        {Key::PgDn, "\x1b[6~"},
        {Key::Del, "\x1b[3~"},
        {Key::Backspace, "\x7f"},
        {Key::F1, "\x1bOP"},
        {Key::F2, "\x1bOQ"},
        {Key::F3, "\x1bOR"},
        {Key::F4, "\x1bOS"},
        {Key::F5, "\x1b[15~"},
        {Key::F6, "\x1b[17~"},
        {Key::F7, "\x1b[18~"},
        {Key::F8, "\x1b[19~"},
        {Key::F9, "\x1b[20~"},
        {Key::F10, "\x1b[21~"},
        {Key::ShiftF1, "\x1b[1;2P"},
        {Key::ShiftF2, "\x1b[1;2Q"},
        {Key::ShiftF7, "\x1b[18;2~"},
        {Key::ShiftF8, "\x1b[19;2~"},
        {Key::ShiftF9, "\x1b[20;2~"},
        {Key::ShiftF10, "\x1b[21;2~"},
        {Key::AltS, "\x1bs"},
        {Key::AltR, "\x1br"},
    };
    for (const auto& [key, bytes] : sequences)
        if (key == k) return bytes;
    return "";
}

} // namespace testsupport
