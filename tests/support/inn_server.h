// A private INN news server for the end-to-end tests: every test process gets
// its own instance (own directory, own loopback port), so tests running side by
// side never see each other's groups or articles.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testsupport {

struct Article {
    // In order, e.g. {"Subject", "Hello"}, {"From", "a@b.test"}.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // lines separated by "\n"
};

// Every method throws std::runtime_error when the server does not do what was
// asked, so a test fails with the reason rather than hanging or skipping.
class InnServer {
  public:
    // Started on first use in this process, stopped at process exit.
    static InnServer& shared();

    // Starts another instance; stops it (and removes its directory unless the
    // environment has VELK_KEEP_INN) when destroyed.
    InnServer();
    ~InnServer();
    InnServer(const InnServer&) = delete;
    InnServer& operator=(const InnServer&) = delete;

    int port() const { return port_; }
    std::string address() const; // "127.0.0.1:<port>"
    std::string dir() const { return dir_; }

    // Both return once a new reader connection sees the change. The flag
    // is the group's status in the active file (y, n, m ...).
    void createGroup(const std::string& name, const std::string& flag = "y");
    void removeGroup(const std::string& name);

    // Feeds the article in through rnews, so the given Message-ID, Date, Path
    // and From are kept; missing ones (and Newsgroups) get defaults. Returns
    // the Message-ID; the article is readable on return.
    std::string post(const std::string& group, const Article& a);
    // One rnews batch for all of them (10,000 take a few seconds). Every
    // article must land in group. Returns their Message-IDs in order.
    std::vector<std::string> postMany(const std::string& group,
                                      const std::vector<Article>& articles);

    // Sends the lines over a fresh reader connection, each command after the
    // previous reply; after a 340 reply the lines up to "." are the article
    // (dot-stuff them yourself). Returns the replies to these lines, without
    // the greeting, with "\n" line ends and multi-line blocks as sent
    // (dot-stuffed, ending with ".").
    std::string ask(const std::vector<std::string>& commands);
    // The article as text with "\n" line ends, or "" when the server says 430.
    std::string articleById(const std::string& messageId);
    // ask() on another port of this instance, e.g. authPort().
    std::string askAt(int port, const std::vector<std::string>& commands);

    // Reader daemons beside the main port, each started on first use (so
    // that tests which need none stay fast) and stopped with the instance.
    // They serve the same groups and articles, and take posts.

    // Answers 480 to everything until the reader logs in with AUTHINFO
    // USER/PASS as one of the users given to addReader.
    int authPort();
    void addReader(const std::string& user, const std::string& password);
    // TLS from the first byte, with a certificate for 127.0.0.1 and
    // localhost signed by caFile().
    int tlsPort();
    // TLS from the first byte, with a certificate for wrong.test signed by
    // caFile(): only the host name check fails on it.
    int wrongNamePort();
    // Plain, like port(), but drops a reader that sends no command for
    // idleSeconds() (port() waits 30 minutes): a connection left idle is
    // closed by the server within a test's time.
    int idlePort();
    int idleSeconds() const;
    // From then on innd takes loopback clients for a peer's feed, as a
    // server that also takes feeds does: a reader gets innd's transit mode
    // and is handed to nnrpd only on MODE READER (ask() sends it).
    void takeLoopbackAsPeer();
    // The PEM file of the instance's own CA. The certificates are made on
    // first use; from then on STARTTLS on port() works too (before, it
    // answers 580).
    std::string caFile();

  private:
    bool tryStart();
    int startDaemon(const std::string& kind);
    void waitForGroup(const std::string& name, bool present);
    long highWater(const std::string& group);
    std::vector<std::string> missingIds(const std::string& group, long after,
                                        const std::vector<std::string>& ids);
    std::string feed(const std::string& batch);

    std::string dir_;
    int port_ = 0;
    pid_t owner_ = 0;
    std::mutex lazyLock_; // the daemons and certificates made on first use
    std::map<std::string, int> daemonPorts_;
    bool tlsMade_ = false;
};

// A group name no other test uses: "test.<stem>.<pid>.<counter>".
std::string uniqueGroupName(const std::string& stem);

} // namespace testsupport
