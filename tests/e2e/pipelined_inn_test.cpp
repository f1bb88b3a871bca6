// The background load across a distant link, against INN through a relay
// that delays each direction: every group's list is what asking the server
// one command at a time gives, read articles left out, and news.grp comes
// back as it went in. Plain and over TLS.
#include <gtest/gtest.h>

#include <sstream>

#include "e2e/session.h"
#include "support/inn_server.h"
#include "support/latency_proxy.h"

using testsupport::Article;
using testsupport::InnServer;
using testsupport::Key;
using testsupport::LatencyProxy;

namespace {

struct Group {
    std::string name;
    std::string readRanges;            // as news.grp holds them after the name
    std::vector<std::string> expected; // "number subject", unread only
};

// "1 2 5 5": whether n lies inside one of the pairs.
bool inRanges(const std::string& ranges, long n) {
    std::istringstream in(ranges);
    long low, high;
    while (in >> low >> high)
        if (n >= low && n <= high) return true;
    return false;
}

// The server's own answer, one command after the other: the list a load
// has to build, read articles left out.
std::vector<std::string> unreadSubjects(const std::string& group, const std::string& ranges) {
    std::istringstream reply(InnServer::shared().ask({"GROUP " + group, "XHDR Subject 1-"}));
    std::string line;
    std::getline(reply, line); // GROUP's
    std::getline(reply, line); // XHDR's status
    std::vector<std::string> lines;
    if (line.rfind("221", 0) != 0) return lines;
    while (std::getline(reply, line) && line != ".")
        if (!inRanges(ranges, std::stol(line))) lines.push_back(line);
    return lines;
}

// Groups of different sizes, some with read articles at the start, in the
// middle or all of them, and one the server does not carry: enough of them
// that many are in flight at once.
std::vector<Group> makeGroups() {
    InnServer& inn = InnServer::shared();
    const char* ranges[] = {"", "1 2", "2 3", "1 60"};
    std::vector<Group> groups;
    for (int g = 0; g < 24; ++g) {
        Group group{testsupport::uniqueGroupName("far" + std::to_string(g)), ranges[g % 4], {}};
        inn.createGroup(group.name);
        std::vector<Article> batch;
        for (int a = 1; a <= 3 + g; ++a)
            batch.push_back(
                {{{"Subject", "Far subject " + std::to_string(g) + "." + std::to_string(a)}},
                 "body\n"});
        inn.postMany(group.name, batch);
        groups.push_back(std::move(group));
    }
    groups.insert(groups.begin() + 5, Group{testsupport::uniqueGroupName("farmissing"), "", {}});
    for (Group& group : groups)
        group.expected = unreadSubjects(group.name, group.readRanges);
    return groups;
}

std::string newsGrp(const std::vector<Group>& groups) {
    std::string text;
    for (const Group& g : groups)
        text += g.name + (g.readRanges.empty() ? "" : " " + g.readRanges) + "\n";
    return text;
}

struct Link {
    const char* name;
    bool tls;
};

void PrintTo(const Link& l, std::ostream* os) {
    *os << l.name;
}

class PipelinedInn : public ::testing::TestWithParam<Link> {};

TEST_P(PipelinedInn, EveryGroupsListIsWhatOneCommandAtATimeGives) {
    InnServer& inn = InnServer::shared();
    std::vector<Group> groups = makeGroups();
    LatencyProxy proxy(GetParam().tls ? inn.tlsPort() : inn.port(), 10);
    e2e::TempDir etc;
    etc.write("news.grp", newsGrp(groups));
    std::string server = (GetParam().tls ? "nntps://" : "") + proxy.address();
    e2e::Session s(etc, {server, "-n"}, {{"VELKCAFILE", inn.caFile()}});
    auto& t = s.term();
    bool first = true;
    for (const Group& g : groups) {
        if (g.expected.empty()) continue;
        if (!first) s.press(Key::F8);
        first = false;
        int count = static_cast<int>(g.expected.size());
        ASSERT_TRUE(s.show(0, e2e::headersStatus(g.name, count, 1), 20000)) << t.screen();
        for (int row = 1; row <= std::min(count, 22); ++row)
            EXPECT_EQ(t.row(row), g.expected[static_cast<size_t>(row - 1)]) << g.name;
        s.press(Key::End);
        EXPECT_TRUE(s.show(std::min(count, 22), g.expected.back())) << t.screen();
    }
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(etc.read("news.grp"), newsGrp(groups));
    EXPECT_GE(proxy.connections(), 2);
}

INSTANTIATE_TEST_SUITE_P(Links, PipelinedInn,
                         ::testing::Values(Link{"Plain", false}, Link{"Tls", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
