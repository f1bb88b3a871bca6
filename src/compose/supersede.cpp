// Replacing one of the user's own articles: the text is edited from the
// original and posted with Supersedes, which carries the key to the
// original's Cancel-Lock.
#include <mutex>

#include "compose/compose.h"
#include "compose/private.h"
#include "console/console.h"
#include "nntp/nntp.h"

namespace {

const PostMessages supersedeMessages = {
    cannotOpenTemp,
    "posting not allowed for this group.  Press any key.\n",
    "Posting...Please be patient\n",
    "superseded ok. Press a key.\n",
    "posting failed.  Press a key.\n",
    true,
};

// Why the article cannot be superseded by this user; empty when it can.
std::string refusal(std::string_view raw, const std::string& sender) {
    auto id = articleHeader(raw, "Message-ID:");
    if (!id || messageIdentifier(headerValue(*id)).empty()) return "Message-ID: line not found\n";
    auto from = articleHeader(raw, "From:");
    if (!from || !isOwnArticle(headerValue(*from), sender))
        return "This article is not yours; only your own articles can be superseded.\n";
    return "";
}

void composeSupersede() {
    std::string_view raw = shownArticle().raw;
    std::string sender = senderAddress();
    if (sender.empty()) return;
    if (std::string why = refusal(raw, sender); !why.empty()) {
        print(why + "Press any key to continue.\n");
        waitForKey();
        return;
    }
    std::string header = supersedeHeader(raw, composer(sender));
    if (auto groups = articleHeader(header, "Newsgroups:")) {
        std::lock_guard<std::mutex> g(connectionLock);
        if (!groupsTakePosts(headerValue(*groups))) return;
    }
    ComposeFile f;
    if (!createdOrSaid(f)) return;
    f.write(header);
    f.write(articleText(raw));
    if (!closedOrSaid(f) || !editedOrSaid(f)) return;
    if (!askYes("\nContinue with SUPERSEDE (y/n)? ")) return;
    std::lock_guard<std::mutex> g(connectionLock);
    if (postComposed(f, supersedeMessages) != PostResult::posted) f.keep();
}

} // namespace

void supersedeArticle(const ShownArticle& article) {
    showArticle(article);
    clearScreen(plainColor);
    showCursorAt(2, 0);
    composeSupersede();
    hideCursor();
}
