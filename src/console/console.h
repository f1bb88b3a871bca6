// The console: colour attributes, screen writing, keys, line mode, beeps.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// PC text attributes: low nibble foreground, high nibble background.
extern unsigned char cursorColor;
extern unsigned char textColor;
extern unsigned char markedColor;
extern unsigned char markedCursorColor;
extern unsigned char statusColor;
constexpr unsigned char plainColor = 0x07;
constexpr unsigned char confirmColor = 0x75;

extern int screenRows;
extern int listRows;
// The classic screen's width, the least velk runs in; the screens grow
// with the terminal past it.
constexpr int screenColumns = 80;
// The terminal's columns, which the screens draw in (80 at least).
int screenWidth();
// The columns past the classic 80 that a screen's widest field takes.
inline int extraColumns() {
    return screenWidth() - screenColumns;
}

struct ColorSetting {
    bool changed = false;
    std::string warning; // printed as it stands
    unsigned char attributes[5] = {};
};
ColorSetting parseColors(const char* value);
// Applies VELKCOLORS, printing its warnings.
void setUpColors();

// Takes the size of the controlling terminal; false with a message when
// there is none or it is too small.
bool querySize(std::string& message);

// Starts full-screen mode; the first drawing call does it. Until then
// line-mode text goes to plain stdout and keys are read from the plain
// terminal.
void startConsole();
bool consoleActive();
// Restores the terminal; more than once is harmless. Once stopped the
// screen is never started again.
void stopConsole();
// The same from another thread while the user-interface thread may hold
// the screen: the last resort of the signal path.
void emergencyStopConsole();
// A short notice on the key-line row (the row cleared first); a line of
// its own before the screen is ours.
void showNotice(std::string_view text);
// Hands the terminal in its normal mode to another program (an editor, a
// mailer) and takes it back; the caller redraws afterwards.
void suspendConsole();
void resumeConsole();

void writeAt(std::string_view text, int row, int column, unsigned char attribute);
void clearScreen(unsigned char attribute);
void hideCursor();
void showCursorAt(int row, int column);
// Shows what has been drawn before a long piece of work.
void flushScreen();

// A keystroke as the key table names it: a character code, or 0 and the
// scan code of an extended key.
struct Key {
    unsigned char ch = 0;
    unsigned char scan = 0;
    int row = 0; // the screen row of a mouse click
    bool extended() const { return ch == 0 || ch == 0xE0; }
    bool is(unsigned char character) const { return !extended() && ch == character; }
    bool isScan(unsigned char code) const { return extended() && scan == code; }
};

namespace keys {
constexpr unsigned char enter = 0x0D, esc = 0x1B, space = 0x20, backspace = 0x08;
constexpr unsigned char f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E, f5 = 0x3F, f6 = 0x40, f7 = 0x41,
                        f8 = 0x42, f9 = 0x43, f10 = 0x44;
constexpr unsigned char shiftF1 = 0x54, shiftF2 = 0x55, shiftF7 = 0x5A, shiftF8 = 0x5B,
                        shiftF9 = 0x5C, shiftF10 = 0x5D;
constexpr unsigned char altR = 0x13, altS = 0x1F;
constexpr unsigned char home = 0x47, up = 0x48, pgUp = 0x49, left = 0x4B, right = 0x4D, end = 0x4F,
                        down = 0x50, pgDn = 0x51, del = 0x53, grey = 0xE0;
// Not a key: the terminal changed its size; listRows already follows it.
constexpr unsigned char resize = 0xFD;
// Mouse buttons pressed (Key::row says where); the wheel comes as Up and Down.
constexpr unsigned char leftClick = 0xF0, rightClick = 0xF1;
} // namespace keys

Key readKey();
// A key (or a change of size) has come and readKey returns it without
// waiting for the user.
bool keyWaiting();

// The event loop. Every wait of the user-interface thread runs in it: keys
// are read (and kept for later while something else is awaited), resizes
// taken, and messages posted on `fd` taken by `take`; `idle` is false
// while the user waits for something else, so that only what must not
// wait (a request to end) is acted on then.
void setMessageSource(int fd, void (*take)(bool idle));
// The loop's timer: `work` runs when no key has come for `ms` while a key
// is awaited (the server's keep-alive).
void setIdleTimer(int ms, void (*work)());
// While a key is awaited the loop also watches the descriptor `watched`
// names (-1: none) and runs `ready` when it is readable: a reply asked for
// ahead comes in while the user reads.
void setKeyWaitWatch(int (*watched)(), void (*ready)());
// Waits until something is posted.
void waitForMessages();
// Waits at most `timeoutMs` for posted messages (keys are not read); true
// when some came.
bool pumpMessages(int timeoutMs);
// Waits for `fd` to be readable: 1 when it is, 0 when `timeoutMs` passed,
// -1 when the user pressed Esc, 2 when something else happened first.
int waitReadable(int fd, int timeoutMs);
// While another program has the terminal, the interrupt and quit keys are
// meant for it: velk lets SIGINT and SIGQUIT pass instead of ending.
void passInterrupts(bool pass);
bool interruptsPass();

// What to do when the terminal goes away (the app ends velk).
void setTerminalLossHandler(void (*handler)());
// A program that has the terminal (an editor) and is ended with velk.
void setForegroundChild(int pid);

// Terminals that keep function keys for themselves still reach every
// command: a character key a screen does not otherwise use stands in for
// a function key there.
struct Alternate {
    char ch;
    unsigned char scan;
};
Key withAlternates(Key k, std::initializer_list<Alternate> table);
// Reads one keystroke after a "Press any key" message.
int waitForKey();
// One character without echo for a y/n question; 0 for an extended key.
int readChar();
inline bool isYes(int c) {
    return c == 'y' || c == 'Y';
}

// Line mode: text at the cursor in attribute 7; "\n" goes to column 0 of
// the next row and the screen scrolls at the bottom. Before the console
// starts and after it ends the text goes to stdout.
void print(std::string_view text);
// Prints a text that must stay readable after the program ends.
void printFarewell(std::string_view text);
// Keeps a text already shown, to print it again when the console ends.
void keepAfterExit(std::string_view text);
// Reads one line with echo and editing; at most `capacity` bytes are kept.
std::string readLine(size_t capacity);
// The prompt, then a line without echo, for a password; echo is off before
// the prompt shows.
std::string readSecret(std::string_view prompt, size_t capacity);

void beep(int hertz, int milliseconds);

// Decoding of terminal input into keys (kept apart from the terminal for
// testing). Returns the bytes used, or 0 when `input` may be the start of a
// longer sequence and more bytes may still come.
size_t decodeKey(std::string_view input, bool moreMayCome, Key& key);
// Adds the sequences terminfo knows for the terminal in use.
void learnTerminalKeys();

// Text from the server or files shown safely: valid UTF-8 as such, control
// and invalid bytes as visible substitutes, cut at `columns` display
// columns.
std::wstring displayText(std::string_view bytes, int columns);

// The same for text written to the plain terminal (before the screen is
// ours and after): line ends and tabs kept, every other control byte,
// invalid byte (and, outside a UTF-8 locale, every 8-bit byte) as "?".
std::string terminalSafe(std::string_view bytes);

// Whether the locale's characters are UTF-8: else only ASCII is drawn.
bool utf8Locale();

// The display columns of UTF-8 text (an invalid byte counts one).
int displayWidth(std::string_view utf8);
// The longest start of the text that fits in the columns, never a
// character cut in half.
std::string_view fitColumns(std::string_view utf8, int columns);
// Cut or blank-filled to exactly the columns, like printf's %-N.Ns.
std::string padColumns(std::string_view utf8, int columns);
