// Checks that the private INN server behaves the way the end-to-end tests
// rely on: groups, articles kept byte for byte, posting and cancelling over
// NNTP, and one independent instance per test process.
#include "support/inn_server.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing::HasSubstr;
using testing::StartsWith;
using testsupport::Article;
using testsupport::InnServer;
using testsupport::uniqueGroupName;

namespace {

InnServer& inn() {
    return InnServer::shared();
}

std::string messageIdIn(const std::string& reply) {
    size_t start = reply.find('<');
    size_t end = reply.find('>', start);
    return start == std::string::npos || end == std::string::npos
               ? ""
               : reply.substr(start, end - start + 1);
}

// The lines of a POST exchange: the command, the article, the closing dot.
std::vector<std::string> postLines(const std::vector<std::string>& article) {
    std::vector<std::string> lines{"POST"};
    lines.insert(lines.end(), article.begin(), article.end());
    lines.push_back(".");
    return lines;
}

std::string postOverNntp(const std::string& group, const std::string& subject) {
    std::string reply =
        inn().ask(postLines({"From: Poster <poster@velk.test>", "Newsgroups: " + group,
                             "Subject: " + subject, "", "Posted through the reader port."}));
    EXPECT_THAT(reply, StartsWith("340 "));
    EXPECT_THAT(reply, HasSubstr("\n240 "));
    return messageIdIn(reply.substr(reply.find("\n240 ")));
}

TEST(InnFixture, GroupReportsItsArticles) {
    std::string group = uniqueGroupName("count");
    inn().createGroup(group);
    EXPECT_THAT(inn().ask({"GROUP " + group}), StartsWith("211 0 "));

    inn().post(group, {{{"Subject", "first"}}, "one"});
    inn().postMany(group, {{{{"Subject", "second"}}, "two"}, {{{"Subject", "third"}}, "three"}});
    EXPECT_EQ(inn().ask({"GROUP " + group}), "211 3 1 3 " + group + "\n");

    inn().removeGroup(group);
    EXPECT_THAT(inn().ask({"GROUP " + group}), StartsWith("411 "));
}

TEST(InnFixture, GivenHeadersAndBodyComeBackIntact) {
    std::string group = uniqueGroupName("intact");
    inn().createGroup(group);
    const std::string subject = "Grüße aus Köln — naïve ☃";
    const std::string id = "<intact." + std::to_string(getpid()) + "@velk.test>";
    const std::string date = "Mon, 01 Jan 2001 10:00:00 +0000"; // far older than INN's usual cutoff
    Article a{{{"From", "Jörg <joerg@velk.test>"},
               {"Subject", subject},
               {"Message-ID", id},
               {"Date", date}},
              "first line\n.starts with a dot\n\nafter an empty line"};
    EXPECT_EQ(inn().post(group, a), id);

    std::string article = inn().articleById(id);
    for (const std::string& line : {std::string("From: Jörg <joerg@velk.test>"),
                                    "Subject: " + subject, "Message-ID: " + id, "Date: " + date})
        EXPECT_THAT(article, HasSubstr("\n" + line + "\n"));
    EXPECT_THAT(article, HasSubstr("\n\nfirst line\n.starts with a dot\n\nafter an empty line\n"));

    std::string overview = inn().ask({"GROUP " + group, "XHDR Subject 1-", "XHDR Message-ID 1-"});
    EXPECT_THAT(overview, HasSubstr("\n1 " + subject + "\n.\n"));
    EXPECT_THAT(overview, HasSubstr("\n1 " + id + "\n.\n"));
}

TEST(InnFixture, PostingOverNntpIsAccepted) {
    std::string group = uniqueGroupName("post");
    inn().createGroup(group);
    std::string id = postOverNntp(group, "through the reader port");
    ASSERT_FALSE(id.empty());
    EXPECT_THAT(inn().articleById(id), HasSubstr("\nSubject: through the reader port\n"));
    EXPECT_THAT(inn().ask({"GROUP " + group}), StartsWith("211 1 1 1 "));
}

// Both ways an article gets there in the tests: fed by the fixture, or posted
// through the reader port as velk does.
TEST(InnFixture, CancelOverNntpRemovesTheArticle) {
    std::string group = uniqueGroupName("cancel");
    inn().createGroup(group);
    std::vector<std::string> ids{inn().post(group, {{{"Subject", "fed"}}, "to be cancelled"}),
                                 postOverNntp(group, "posted")};
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        ASSERT_THAT(inn().ask({"STAT " + id}), StartsWith("223 "));
        std::string reply = inn().ask(
            postLines({"From: Tester <tester@inn.test>", "Newsgroups: " + group,
                       "Subject: cmsg cancel " + id, "Control: cancel " + id, "", "cancel"}));
        EXPECT_THAT(reply, HasSubstr("\n240 "));
        EXPECT_EQ(inn().ask({"STAT " + id}), "430 No such article\n");
        EXPECT_EQ(inn().articleById(id), "");
    }
}

TEST(InnFixture, ManyArticlesArriveInOneBatch) {
    std::string group = uniqueGroupName("many");
    inn().createGroup(group);
    std::vector<Article> articles;
    for (int i = 1; i <= 10000; ++i)
        articles.push_back({{{"Subject", "number " + std::to_string(i)}}, "body\n"});
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> ids = inn().postMany(group, articles);
    auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(ids.size(), articles.size());
    EXPECT_EQ(inn().ask({"GROUP " + group}), "211 10000 1 10000 " + group + "\n");
    EXPECT_THAT(inn().ask({"GROUP " + group, "XHDR Subject 10000"}),
                HasSubstr("\n10000 number 10000\n"));
    EXPECT_LT(took, std::chrono::seconds(20));
}

TEST(InnFixture, RefusedArticlesAndGroupsFailLoudly) {
    std::string group = uniqueGroupName("refused");
    inn().createGroup(group);
    EXPECT_THROW(inn().post(group, {{{"X-Note", "no subject"}}, "body"}), std::runtime_error);
    EXPECT_THROW(inn().createGroup("test.bad name"), std::runtime_error);
    EXPECT_EQ(inn().articleById("<never-posted@velk.test>"), "");
}

// ---- one instance per process

int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True when the peer closes the connection within two seconds.
bool closedByPeer(int fd) {
    char buf[512];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0 && recv(fd, buf, sizeof buf, 0) <= 0) return true;
    }
    return false;
}

// Runs in a forked child: its own server must not see the parent's group,
// and stopping it must end a reader still connected to it.
std::string childReport(const std::string& parentGroup) {
    int held = -1;
    std::string report;
    {
        InnServer own;
        report = std::to_string(own.port()) + " " + own.dir() + " ";
        if (own.port() == inn().port()) return report + "same port as the parent";
        if (own.ask({"GROUP " + parentGroup}).substr(0, 4) != "411 ")
            return report + "sees the parent's group";
        std::string group = uniqueGroupName("child");
        own.createGroup(group);
        own.post(group, {{{"Subject", "child"}}, "body"});
        held = connectTo(own.port());
    }
    return report + (closedByPeer(held) ? "ok" : "a reader outlived the server");
}

pid_t forkChild(const std::string& parentGroup, int out) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    std::string report;
    try {
        report = childReport(parentGroup);
    } catch (const std::exception& e) {
        report = std::string("0 - ") + e.what();
    }
    ssize_t written = write(out, report.data(), report.size());
    _exit(written == ssize_t(report.size()) ? 0 : 1);
}

std::string readAll(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, n);
    return text;
}

TEST(InnFixture, ProcessesStartingTogetherGetSeparateServers) {
    std::string group = uniqueGroupName("parent");
    inn().createGroup(group);
    struct Child {
        pid_t pid;
        int out;
    };
    std::vector<Child> children;
    for (int i = 0; i < 4; ++i) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        children.push_back({forkChild(group, fds[1]), fds[0]});
        close(fds[1]);
    }
    for (const Child& c : children) {
        std::string report = readAll(c.out);
        close(c.out);
        int status = 0;
        waitpid(c.pid, &status, 0);
        int port = 0;
        char dir[512] = "";
        std::sscanf(report.c_str(), "%d %511s", &port, dir);
        EXPECT_THAT(report, testing::EndsWith(" ok"));
        int fd = connectTo(port);
        EXPECT_LT(fd, 0) << "port " << port << " still answers";
        if (fd >= 0) close(fd);
        struct stat st;
        if (!std::getenv("VELK_KEEP_INN")) {
            EXPECT_NE(stat(dir, &st), 0) << dir << " was left behind";
        }
    }
    EXPECT_THAT(inn().ask({"GROUP " + group}), StartsWith("211 "));
}

} // namespace
