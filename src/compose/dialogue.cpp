// Prompts and messages that every composition flow shares.
#include <cstdlib>

#include "compose/private.h"
#include "console/console.h"

// An empty answer is returned as it is; followUp and cancelArticle take it as giving up.
std::string senderAddress() {
    if (auto user = environmentValue("VELKUSER")) return *user;
    print("Enter from         --> ");
    return readLine(answerCapacity);
}

Composer composer(const std::string& sender) {
    return {sender, environmentValue("ORGANIZATION"), newsDate()};
}

bool askYes(const char* question) {
    print(question);
    return isYes(readChar());
}

// Replaces only the first %s and does not scan the inserted name, so a percent sign in a file name
// stays literal.
std::string withName(const char* format, const std::string& name) {
    std::string text = format;
    size_t at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, name);
}

void sayKept(const std::string& fileName) {
    print("Your text is kept in " + fileName + "\n");
}

bool createdOrSaid(const ComposeFile& f) {
    if (f.created()) return true;
    print(withName(cannotOpenTemp, f.name()));
    waitForKey();
    return false;
}

// Also reports earlier failures: ComposeFile remembers a failed write, so callers may ignore the
// result of each write and check once here.
bool closedOrSaid(ComposeFile& f) {
    if (f.close()) return true;
    print(withName("Could not write temp file %s\n. Press any key.", f.name()));
    waitForKey();
    return false;
}

namespace {

// NNTP and mail allow 998 octets a line; a server refuses a longer line or
// cuts it. The number of the first such line, 0 when there is none.
size_t firstLongLine(const std::string& text) {
    size_t number = 1;
    for (size_t at = 0; at < text.size(); ++number) {
        // Without a final newline, find gives npos and min turns it into the text's size; `at`
        // then passes the end and the loop stops. For "ab\r\n", `end` is 3 and the length 3, or 2
        // once the CR is dropped.
        size_t end = std::min(text.find('\n', at), text.size());
        size_t length = end - at;
        if (length > 0 && text[end - 1] == '\r') --length;
        if (length > maxLineOctets) return number;
        at = end + 1;
    }
    return 0;
}

// Every failure marks the file as kept, so the draft outlives the ComposeFile object whose
// destructor would unlink it.
bool editorRan(ComposeFile& f) {
    ProgramResult r = runEditor(f.name());
    if (r.ok()) return true;
    f.keep();
    if (!r.started)
        print("Could not run the editor: " + r.error + "\n");
    else if (r.status < 0)
        print("The editor was stopped by a signal.\n");
    else
        print("The editor ended with exit status " + std::to_string(r.status) + ".\n");
    return false;
}

} // namespace

// Runs the editor again until no line is too long or the user declines. On false the file is kept,
// its name has been shown and a key awaited, so callers just return.
bool editedOrSaid(ComposeFile& f) {
    bool edited;
    for (;;) {
        edited = editorRan(f);
        std::string text;
        // A failed editor run also gives 0, which leaves the loop with `edited` still false.
        size_t line = edited && readWholeFile(f.name(), text) ? firstLongLine(text) : 0;
        if (line == 0) break;
        print("Line " + std::to_string(line) +
              " is longer than 998 bytes; servers refuse or cut "
              "such lines.\n");
        if (askYes("Edit again (y/n)? ")) {
            print("\n");
            continue;
        }
        // The editor itself succeeded here, so editorRan has not kept the file.
        f.keep();
        edited = false;
        break;
    }
    if (edited) return true;
    sayKept(f.name());
    print("Nothing was sent. Press any key.\n");
    waitForKey();
    return false;
}

// Must run before the file is closed, as the quote is appended through its open descriptor.
void offerQuote(ComposeFile& f) {
    if (askYes("Would you like to load the news that you are replying to (y/n) ?\n"))
        f.write(quoteArticle(shownArticle().raw, quoteChar(getenv("VELKQUOTE")),
                             shownArticle().rotated));
}

namespace {
// Holds only a view of the raw text, so the caller's buffer must outlive the whole dialogue.
ShownArticle shown;
} // namespace

void showArticle(const ShownArticle& article) {
    shown = article;
}

const ShownArticle& shownArticle() {
    return shown;
}
