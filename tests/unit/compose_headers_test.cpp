// Header lines of the article being answered, and the header blocks that
// posting, follow-ups and mail replies write.
#include <gtest/gtest.h>

#include "compose/private.h"

using namespace std::string_literals;

namespace {

// An article as the viewer keeps it: CR LF line ends, the terminating line.
std::string received(const std::string& headers, const std::string& body = "Body\n") {
    std::string text = headers + "\n" + body, out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out + ".\r\n";
}

const Composer me{"Me <me@example.com>", std::nullopt, "Tue, 22 Dec 26 02:07:31"};

TEST(ArticleHeader, IsTakenWholeUnfoldedAndOnlyFromTheHeaderBlock) {
    std::string longGroups = "Newsgroups: " + std::string(100, 'g') + ",comp.test";
    std::string raw =
        received("PATH: a!b\n" + longGroups + "\nReferences: <1@x>\n\t<2@x>\n <3@x>\nSubject: s\n",
                 "From: someone@body.test\nNewsgroups: body.group\n");
    EXPECT_EQ(articleHeader(raw, "Path:"), "PATH: a!b");
    EXPECT_EQ(articleHeader(raw, "newsgroups:"), longGroups) << "not cut at the display width";
    EXPECT_EQ(articleHeader(raw, "References:"), "References: <1@x>\t<2@x> <3@x>");
    EXPECT_EQ(articleHeader(raw, "From:"), std::nullopt) << "a body line is no header";
}

TEST(ArticleHeader, DropsBytesThatWouldBreakTheLine) {
    std::string raw = "Subject: a\rb\0c"s + "\r\n\r\nbody\r\n.\r\n";
    EXPECT_EQ(articleHeader(raw, "Subject:"), "Subject: abc");
}

struct SubjectCase {
    const char* line;
    std::optional<std::string> reply;
};

TEST(ReplySubject, AddsExactlyOneReInFront) {
    const SubjectCase cases[] = {
        {"Subject: Hello", "Re: Hello"},       {"Subject: Re: Hello", "Re: Hello"},
        {"subject: rE: Hello", "Re: Hello"},   {"Subject: Re: Re: Hello", "Re: Re: Hello"},
        {"Subject: Re:Hello", "Re: Re:Hello"}, {"Subject:NoBlank", "Re: NoBlank"},
        {"Subject:  \tTabbed", "Re: Tabbed"},  {"Subject:", std::nullopt},
        {"Subject:    ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replySubject(c.line), c.reply) << c.line;
}

TEST(MessageIdentifier, IsTheBracketedPart) {
    EXPECT_EQ(messageIdentifier("<a$1@x.test>"), "<a$1@x.test>");
    EXPECT_EQ(messageIdentifier("junk <a@x> (comment)"), "<a@x>");
    EXPECT_EQ(messageIdentifier("<unclosed@x"), "<unclosed@x");
    EXPECT_EQ(messageIdentifier("no-bracket@x"), "");
}

TEST(BuildReferences, IsTheParentsReferencesThenItsMessageId) {
    EXPECT_EQ(buildReferences(received("Message-ID: <p@x>\nReferences: <1@x>\n  <2@x>\n")),
              "<1@x> <2@x> <p@x>");
    EXPECT_EQ(buildReferences(received("Message-ID: <p@x>\n")), "<p@x>");
    EXPECT_EQ(buildReferences(received("References: <1@x>\n")), "<1@x>");
    EXPECT_EQ(buildReferences(received("Subject: none\n")), "");
}

TEST(HeaderLine, FoldsLongLinesAtBlanksSoThatUnfoldingRestoresThem) {
    EXPECT_EQ(headerLine("Subject: short"), "Subject: short\n");
    std::string refs = "References:";
    for (int i = 0; i < 120; ++i)
        refs += " <article" + std::to_string(i) + "@example.test>";
    std::string folded = headerLine(refs);
    std::string unfolded;
    size_t at = 0;
    for (size_t end; (end = folded.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = folded.substr(at, end - at);
        EXPECT_LE(line.size(), 78u) << line;
        EXPECT_EQ(line.find_first_not_of(' '), at == 0 ? 0u : 1u) << "no blank continuation";
        unfolded += line;
    }
    EXPECT_EQ(unfolded, refs);
    std::string word = "Newsgroups: " + std::string(200, 'g');
    EXPECT_EQ(headerLine(word), word + "\n") << "a line without blanks stays whole";
}

TEST(NewArticleHeader, IsTheFixedBlockWithOrganizationOnlyWhenSet) {
    EXPECT_EQ(newArticleHeader("comp.test", "world", "Hello", me),
              "Newsgroups: comp.test\nDate: Tue, 22 Dec 26 02:07:31\nFrom: Me <me@example.com>\n"
              "Distribution: world\nSubject: Hello\nX-Newsreader: " +
                  newsreaderId() + "\n\n");
    Composer org = me;
    org.organization = "Velk Testers";
    std::string h = newArticleHeader("comp.test", "world", "Hello", org);
    EXPECT_NE(h.find("Subject: Hello\nOrganization: Velk Testers\nX-Newsreader: "), h.npos) << h;
}

TEST(FollowUpHeader, CopiesGroupsAndDistributionAndThreadsByReferences) {
    std::string raw = received("Newsgroups: comp.a,comp.b\nSubject: Re: Question\nFrom: A <a@x>\n"
                               "Distribution: local\nMessage-ID: <q2@x>\nReferences: <q1@x>\n");
    EXPECT_EQ(followUpHeader(raw, me),
              "Newsgroups: comp.a,comp.b\nSubject: Re: Question\nFrom: Me <me@example.com>\n"
              "Distribution: local\nReferences: <q1@x> <q2@x>\n"
              "Date: Tue, 22 Dec 26 02:07:31\nX-Newsreader: " +
                  newsreaderId() + "\n\n");
}

TEST(FollowUpHeader, GoesToTheGroupsOfFollowupTo) {
    const std::pair<std::string, std::string> cases[] = {
        {"Followup-To: comp.b\n", "Newsgroups: comp.b\n"},
        {"Followup-To: comp.b,\n comp.c\n", "Newsgroups: comp.b, comp.c\n"},
        {"Followup-To: \n", "Newsgroups: comp.a,comp.b\n"},
        {"", "Newsgroups: comp.a,comp.b\n"},
    };
    for (const auto& [followUpTo, groups] : cases) {
        std::string raw = received("Newsgroups: comp.a,comp.b\nSubject: s\n" + followUpTo);
        std::string h = *followUpHeader(raw, me);
        EXPECT_EQ(h.substr(0, h.find('\n') + 1), groups) << followUpTo;
        EXPECT_FALSE(followUpToPoster(raw)) << followUpTo;
    }
    for (const char* poster : {"Followup-To: poster\n", "FOLLOWUP-TO:  Poster \n"})
        EXPECT_TRUE(followUpToPoster(received(std::string("Subject: s\n") + poster))) << poster;
    EXPECT_FALSE(followUpToPoster(received("Subject: s\n\nFollowup-To: poster\n")))
        << "a body line is no header";
}

TEST(FollowUpHeader, LeavesOutWhatTheArticleLacks) {
    std::string h = *followUpHeader(received("Subject: Solo\n"), me);
    EXPECT_EQ(h.substr(0, h.find('\n', h.find('\n') + 1) + 1),
              "Subject: Re: Solo\nFrom: Me <me@example.com>\n");
    EXPECT_EQ(h.find("Distribution"), h.npos);
    EXPECT_EQ(h.find("References"), h.npos);
    EXPECT_EQ(followUpHeader(received("Newsgroups: g\nSubject:  \n"), me), std::nullopt)
        << "an empty subject drops the follow-up";
}

TEST(MailReplyHeader, AddressesTheRecipientAndNamesTheParent) {
    std::string raw = received("Subject: Question\nFrom: A <a@x>\nMessage-ID: <q@x>\n"
                               "References: <r1@x>\n <r2@x>\n");
    EXPECT_EQ(mailReplyHeader(raw, "A <a@x>", me),
              "Date: Tue, 22 Dec 26 02:07:31\nTo: A <a@x>\nFrom: Me <me@example.com>\n"
              "Subject: Re: Question\nIn-Reply-To: <q@x>\nReferences: <r1@x> <r2@x> <q@x>\n\n");
    EXPECT_EQ(mailReplyHeader(received("Newsgroups: g\n"), "", me),
              "Date: Tue, 22 Dec 26 02:07:31\nTo: \nFrom: Me <me@example.com>\n\n");
}

TEST(ReplyRecipient, IsTypedOrTheWholeReplyToOrFromValue) {
    std::string raw = received("From: a@x.test (A. Author)\n");
    EXPECT_EQ(replyRecipient(raw, "b@y.test"), "b@y.test");
    EXPECT_EQ(replyRecipient(raw, ""), "a@x.test (A. Author)");
    EXPECT_EQ(
        replyRecipient(received("From: a@x.test\nReply-To: List <l@x.test>,\n c@x.test\n"), ""),
        "List <l@x.test>, c@x.test");
    EXPECT_EQ(replyRecipient(received("Subject: s\n"), ""), "") << "no From line";
    EXPECT_EQ(replyRecipient(received("From:   \n"), ""), std::nullopt);
}

struct OwnCase {
    const char* from;
    const char* user;
    bool own;
};

TEST(IsOwnArticle, ComparesTheAddressesNotPartsOfThem) {
    const OwnCase cases[] = {
        {"Me <me@x.test>", "me@x.test", true},
        {"me@x.test (Me)", "Other Name <ME@X.TEST>", true},
        {"\"Me, Myself\" <me@x.test>", "me@x.test", true},
        {"Me <me@x.test>", "e@x.test", false},
        {"Me <me@x.test>", "x.test", false},
        {"Someone <someone@else.test>", "me@x.test", false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOwnArticle(c.from, c.user), c.own) << c.from << " / " << c.user;
}

} // namespace
