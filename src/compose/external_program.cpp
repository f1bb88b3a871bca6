// The editor and the mailer: programs that velk starts and waits for.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "compose/private.h"
#include "console/console.h"
#include "reader/reader.h"

extern char** environ;

namespace {

struct SpawnOptions {
    bool searchPath = false;
    std::string input;    // a file for standard input; empty: velk's own
    bool capture = false; // standard output and error into ProgramResult::output
};

// The child starts with the signals that velk blocks or ignores back at
// their defaults, so the interrupt key and a closed pipe act on it normally.
void prepareSignals(posix_spawnattr_t& attr) {
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// An unlinked file: nothing is left behind, and a mailer that leaves a
// delivery process running cannot keep velk waiting on a pipe.
int captureFile() {
    std::string name = temporaryDirectory() + "velk-out-XXXXXX";
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

// Enough of what a mailer says to tell why it failed.
std::string readStart(int fd) {
    std::string text(16 * 1024, '\0');
    ssize_t n;
    do
        n = pread(fd, text.data(), text.size(), 0);
    while (n < 0 && errno == EINTR);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

// The wait runs in the event loop: a request to end (a signal) is acted on
// while the program runs.
int waitFor(pid_t pid) {
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) return -1;
        pumpMessages(50);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramResult runProgram(const std::vector<std::string>& args, const SpawnOptions& o,
                         bool ownsTerminal = false) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!o.input.empty())
        posix_spawn_file_actions_addopen(&actions, 0, o.input.c_str(), O_RDONLY, 0);
    int out = o.capture ? captureFile() : -1;
    if (out >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        posix_spawn_file_actions_adddup2(&actions, out, 2);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    prepareSignals(attr);
    pid_t pid = 0;
    int error = (o.searchPath ? posix_spawnp : posix_spawn)(&pid, argv[0], &actions, &attr,
                                                            argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ProgramResult r;
    if (error != 0) {
        r.error = strerror(error);
    } else {
        r.started = true;
        if (ownsTerminal) setForegroundChild(pid);
        r.status = waitFor(pid);
        if (ownsTerminal) setForegroundChild(0);
    }
    if (out >= 0) {
        r.output = readStart(out);
        close(out);
    }
    return r;
}

} // namespace

std::string shellQuoted(std::string_view text) {
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string editorCommand(const char* velkEditor, const char* visual, const char* editor,
                          const std::string& fileName) {
    std::string name = shellQuoted(fileName);
    if (velkEditor && *velkEditor) {
        std::string command = velkEditor;
        size_t at = command.find("%s");
        if (at == std::string::npos) return command + " " + name;
        return command.replace(at, 2, name);
    }
    for (const char* e : {visual, editor})
        if (e && *e) return std::string(e) + " " + name;
    return "vi " + name;
}

ProgramResult runEditor(const std::string& fileName) {
    std::string command =
        editorCommand(getenv("VELKEDITOR"), getenv("VISUAL"), getenv("EDITOR"), fileName);
    suspendConsole();
    passInterrupts(true);
    // Should velk be ended meanwhile, the draft stays and is named.
    setExitNote("Your text is kept in " + fileName + "\n");
    ProgramResult r = runProgram({"/bin/sh", "-c", command}, {}, true);
    setExitNote("");
    passInterrupts(false);
    resumeConsole();
    return r;
}

std::vector<std::string> mailerArguments(const std::string& program, const std::string& sender,
                                         const std::vector<std::string>& recipients) {
    // "--" keeps a recipient that begins with "-" from being taken for an option.
    std::vector<std::string> args = {program, "-i", "-f", sender, "--"};
    args.insert(args.end(), recipients.begin(), recipients.end());
    return args;
}

ProgramResult sendViaMailer(const std::string& fileName, const std::string& sender,
                            const std::vector<std::string>& recipients) {
    std::string program = environmentValue("VELKSENDMAIL").value_or("sendmail");
    print("Sending via sendmail...Please be patient\n");
    return runProgram(mailerArguments(program, sender, recipients), {true, fileName, true});
}
