#include "subprocess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

struct Child {
    pid_t pid = -1;
    int input = -1;  // our end of its stdin
    int output = -1; // our end of its stdout and stderr
};

Child spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A socket rather than a pipe for stdin: a child that stops reading gives
    // us EPIPE instead of a SIGPIPE that would kill the test.
    int in[2], out[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) fail("socketpair");
    if (pipe2(out, O_CLOEXEC) != 0) fail("pipe");
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        dup2(in[1], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        // Daemons it starts inherit whatever we leave open, e.g. a terminal
        // under test.
        close_range(3, ~0U, 0);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in[1]);
    close(out[1]);
    return {pid, in[0], out[0]};
}

void closeInput(Child& c) {
    close(c.input);
    c.input = -1;
}

// Feeds input while collecting output, so neither side can block the other.
std::string pump(Child& c, const std::string& input) {
    std::string output;
    size_t sent = 0;
    if (input.empty()) closeInput(c);
    char buf[65536];
    for (;;) {
        pollfd fds[2] = {{c.output, POLLIN, 0}, {c.input, POLLOUT, 0}};
        if (poll(fds, c.input >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            fail("poll");
        }
        if (c.input >= 0 && fds[1].revents) {
            ssize_t n = send(c.input, input.data() + sent, input.size() - sent,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += n;
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == input.size()) closeInput(c);
        }
        if (fds[0].revents) {
            ssize_t n = read(c.output, buf, sizeof buf);
            if (n > 0) output.append(buf, n);
            if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
    }
    return output;
}

} // namespace

ProcessResult runProgram(const std::vector<std::string>& argv, const std::string& input) {
    Child c = spawn(argv);
    ProcessResult r;
    r.output = pump(c, input);
    if (c.input >= 0) closeInput(c);
    close(c.output);
    int status = 0;
    while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

} // namespace testsupport
