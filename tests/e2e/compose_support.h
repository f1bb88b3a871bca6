// Stand-ins for the programs that composition hands work to: an editor that
// writes the user's text and a mailer that records what it was given.
#pragma once

#include <string>
#include <vector>

#include "e2e/session.h"
#include "support/inn_server.h"

namespace e2e {

// What the stand-in editor does to the file: `body` goes after the header
// block; then `shell` runs on "$f", an end mark 0x1A is appended when asked
// for, and the editor ends with `status`.
struct Edit {
    std::string body;
    bool endMark = false;
    std::string shell = "";
    int status = 0;
};

// A directory with a script to give as VELKEDITOR. The script keeps a copy
// of the file as velk composed it and the file's name, then edits it.
class FakeEditor {
  public:
    explicit FakeEditor(const Edit& edit);
    std::string command() const; // the VELKEDITOR value
    std::string composed() const { return dir_.read("composed"); }
    std::string fileName() const;
    bool ran() const { return dir_.exists("composed-name"); }
    // The terminal settings the editor found (stty -a), word by word.
    std::vector<std::string> terminalSettings() const;
    const TempDir& dir() const { return dir_; }

  private:
    TempDir dir_;
};

// A program named sendmail that records its arguments, one a line, and
// its standard input.
class FakeMailer {
  public:
    explicit FakeMailer(int status = 0);
    // A PATH with the recorder first.
    std::string path() const;
    std::string arguments() const { return dir_.read("args"); }
    std::string message() const { return dir_.read("stdin"); }
    bool ran() const { return dir_.exists("args"); }

  private:
    TempDir dir_;
};

// The article's lines up to the empty line, and the text after it.
struct SplitArticle {
    std::string headers;
    std::string body;
};
SplitArticle splitArticle(const std::string& text);
// The value of a header in a header block, unfolded ("" when missing).
std::string headerOf(const std::string& headers, const std::string& name);

// The names of the files in the directory.
std::vector<std::string> filesIn(const TempDir& dir);

// The highest article number of a group on the server, and an article by
// number as text with "\n" line ends ("" when missing).
long highWater(testsupport::InnServer& inn, const std::string& group);
std::string articleByNumber(testsupport::InnServer& inn, const std::string& group, long n);

} // namespace e2e
