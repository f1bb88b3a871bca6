// A velk run for the end-to-end tests: its own ETC directory, a terminal and
// the beeps it asked for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/terminal.h"

namespace e2e {

// A scratch directory, removed with its files at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const; // "" when missing
    bool exists(const std::string& name) const;

  private:
    std::string path_;
};

struct Beep {
    int hertz;
    int ms;
    bool operator==(const Beep&) const = default;
};

class Session {
  public:
    // Starts velk with the arguments; ETC, a UTF-8 locale and the beep log
    // are set, `env` adds to them.
    explicit Session(std::vector<std::string> args, testsupport::Terminal::Env env = {},
                     int rows = 25);
    Session(const TempDir& etc, std::vector<std::string> args, testsupport::Terminal::Env env = {},
            int rows = 25, int cols = 80);
    testsupport::Terminal& term() { return *term_; }
    const TempDir& etc() const { return *etc_; }
    std::vector<Beep> beeps() const;
    // Waits for the row or the text, then for the rest of the screen to be
    // drawn.
    bool show(int row, const std::string& prefix, int timeoutMs = 10000);
    bool showText(const std::string& text, int timeoutMs = 10000);
    // Waits for a line-mode prompt, types the text as it stands (with "\r"
    // where the answer ends) and lets the screen settle.
    void answer(const std::string& prompt, const std::string& text);
    // Presses the key until the row shows the text, at most `tries` times.
    bool pressUntil(testsupport::Key k, int row, const std::string& text, int tries = 100);
    // Presses keys and waits until the screen has settled.
    void press(testsupport::Key k, int times = 1);
    // Q and y, then the exit status.
    int quit();

  private:
    void start(std::vector<std::string> args, testsupport::Terminal::Env env, int rows,
               int cols = 80);
    std::unique_ptr<TempDir> ownEtc_;
    const TempDir* etc_;
    TempDir beepDir_;
    std::unique_ptr<testsupport::Terminal> term_;
};

// Status lines as velk formats them.
std::string headersStatus(const std::string& group, int msgs, int curr);
std::string viewerStatus(const std::string& group, long msg, int lines, int curr);

} // namespace e2e
