// Runs a program in a pseudo-terminal and keeps a model of what an xterm would show, so
// end-to-end tests can type at velk and read its screen.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace testsupport {

// Palette index 0-255 for indexed colours, -1 for the terminal default, -2 for an RGB colour
// that is not in the palette.
struct Color {
    int index;
    bool operator==(const Color&) const = default;
};

enum class Key {
    Enter,
    Esc,
    Space,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PgUp,
    PgDn,
    Del,
    Backspace,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    ShiftF1,
    ShiftF2,
    ShiftF7,
    ShiftF8,
    ShiftF9,
    ShiftF10,
    AltS,
    AltR
};

// The bytes an xterm sends for the key.
std::string keySequence(Key k);

// An environment value that removes the variable instead of setting it.
inline const std::string kUnset = "\x01UNSET";

class Terminal {
  public:
    using Env = std::vector<std::pair<std::string, std::string>>;

    // argv[0] is looked up in PATH when it has no slash. `env` adds to or overrides the
    // inherited environment; TERM is always xterm-256color and LINES/COLUMNS are removed.
    Terminal(std::vector<std::string> argv, Env env = {}, int rows = 25, int cols = 80,
             std::string cwd = "");
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void send(const std::string& bytes);
    // Esc is followed by a pause so the program does not read it as the start of a sequence.
    void press(Key k, int times = 1);

    bool waitForText(const std::string& text, int timeoutMs = 10000);
    bool waitForRow(int row, const std::string& prefix, int timeoutMs = 10000);
    bool waitUntil(std::function<bool()> pred, int timeoutMs = 10000);
    // Keeps reading the program's output for ms, e.g. to let a timeout in it run out.
    void pause(int ms);
    // Pumps until the program has been quiet for quietMs (or maxMs have passed).
    void settle(int quietMs = 200, int maxMs = 5000);

    std::string row(int r);
    std::string screen();
    Color fg(int r, int c);
    Color bg(int r, int c);
    bool bold(int r, int c);
    bool reverse(int r, int c);
    bool underline(int r, int c);
    int bells() const { return bells_; }
    std::pair<int, int> cursor();
    bool cursorVisible() const { return cursorVisible_; }
    bool altScreen() const { return altScreen_; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }

    // WEXITSTATUS of the program, or -1 on timeout or death by signal (see exitReport()).
    int waitExit(int timeoutMs = 10000);
    bool exited() const { return reaped_; }
    std::string exitReport() const;
    bool echoRestored();
    std::string output() const { return output_; }
    void resize(int rows, int cols);
    pid_t pid() const { return pid_; }

  private:
    void spawn(const std::vector<std::string>& argv, const Env& env, const std::string& cwd);
    bool pump(int timeoutMs);
    void feed(const char* data, size_t len);
    void reap(bool block);
    friend struct TerminalCallbacks;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    int rows_;
    int cols_;
    int bells_ = 0;
    bool cursorVisible_ = true;
    bool altScreen_ = false;
    std::string output_;
};

} // namespace testsupport
