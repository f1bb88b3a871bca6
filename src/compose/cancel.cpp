// Cancelling one of the user's own articles with a control message.
#include <mutex>

#include "compose/compose.h"
#include "compose/private.h"
#include "console/console.h"
#include "nntp/nntp.h"

namespace {

// Pairs a header the original article must have with the whole message shown when it is absent.
struct Needed {
    const char* name;
    const char* missing;
};

// The lock covers the exchange from POST to the final status, so no other holder of connectionLock
// can put a command between them.
void post(const std::string& message) {
    std::lock_guard<std::mutex> g(connectionLock);
    std::string line;
    sendCommand(foregroundConnection, "POST\r\n");
    // Division by 100 leaves the reply class: 340 gives 3 and lets the text follow, while 440
    // gives 4 and ends here before any of it is sent.
    if (readStatusLine(foregroundConnection, line) / 100 != 3) {
        print(line.empty() ? "" : line + "\n");
        print("posting not allowed for this group.\n");
        return;
    }
    sendArticleText(encodeArticle(message));
    bool ok = readStatusLine(foregroundConnection, line) / 100 == 2;
    if (!ok) print(line.empty() ? "" : line + "\n");
    print(ok ? "Cancellation sent ok.\n" : "Cancellation failed.\n");
}

void sendCancellation() {
    CancelPlan plan = planCancel(shownArticle().raw);
    if (!plan.problem.empty()) return print(plan.problem);
    std::string user = senderAddress();
    if (user.empty()) return;
    // Ownership is checked before anything goes to the server.
    if (!isOwnArticle(plan.from, user))
        return print("This article is not yours; only your own articles can be cancelled.\n");
    print("Sending cancellation...Please be patient\n");
    std::string warning;
    // The empty id means no Cancel-Lock is made; the Control line in the message still names the
    // target, so a Cancel-Key can be added.
    std::string message = withCancelLocks(plan.message, "", warning);
    print(warning);
    post(message);
}

} // namespace

// Either `problem` is set and the other fields are empty, or `problem` is empty and the message is
// complete.
CancelPlan planCancel(std::string_view raw) {
    const Needed needed[] = {{"From:", "FROM: line not found\n"},
                             {"Path:", "PATH: line not found\n"},
                             {"Newsgroups:", "NEWSGROUP: line not found\n"},
                             {"Message-ID:", "Message-ID: line not found\n"}};
    std::optional<std::string> found[4];
    // Stops at the first missing header. The indexes used below follow the order of `needed`: 0 is
    // From, 2 Newsgroups, 3 Message-ID; Path is only required to exist.
    for (size_t i = 0; i < 4; ++i)
        if (!(found[i] = articleHeader(raw, needed[i].name))) return {needed[i].missing, "", ""};
    std::string id = messageIdentifier(headerValue(*found[3]));
    if (id.empty()) return {"Message-ID line does not have character <", "", ""};

    std::string message = headerLine(*found[2]) + headerLine(*found[0]);
    if (auto d = articleHeader(raw, "Distribution:")) message += headerLine(*d);
    // Servers refuse an article without Subject; this is the customary one.
    auto subject = articleHeader(raw, "Subject:");
    message += headerLine(subject ? *subject : "Subject: cmsg cancel " + id);
    message += headerLine("Control: cancel " + id);
    // Servers refuse an article of headers only.
    message += "\nArticle cancelled by its author.\n";
    return {"", headerValue(*found[0]), withMime(message)};
}

// An empty address never matches; otherwise a user and a From value that both yield no address
// would count as equal.
bool isOwnArticle(std::string_view fromValue, std::string_view user) {
    std::string address = mailAddress(user);
    return !address.empty() && address == mailAddress(fromValue);
}

// The article is stored first because sendCancellation reads it back through shownArticle. The
// lock is taken only in post, so it is not held while the question waits for an answer.
void cancelArticle(const ShownArticle& article) {
    showArticle(article);
    clearScreen(plainColor);
    showCursorAt(2, 0);
    if (askYes("Cancel ? Are you sure (y/n) ?\n")) {
        sendCancellation();
        print("Press any key to continue.\n");
        waitForKey();
    }
    hideCursor();
}
