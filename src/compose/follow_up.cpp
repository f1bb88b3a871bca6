// A follow-up article to the shown one, posted to its newsgroups.
#include "compose/compose.h"
#include "compose/private.h"
#include "console/console.h"

namespace {

const PostMessages followUpMessages = {
    cannotOpenTemp,
    "posting not allowed for this group.  Press any key.\n",
    "Posting...Please be patient\n",
    "posted ok. Press a key.\n",
    "posting failed.  Press a key.\n",
    true,
};

// Each step that fails or is declined returns early, and the ComposeFile destructor then removes
// the draft unless something called keep.
void composeFollowUp() {
    // A reader does not post against the author's wish; mail is offered.
    if (followUpToPoster(shownArticle().raw)) {
        print("The author asks for answers by mail (Followup-To: poster).\n");
        if (askYes("Answer by mail instead (y/n)? ")) {
            print("\n");
            composeMailReply();
        }
        return;
    }
    std::string sender = senderAddress();
    if (sender.empty()) return;
    auto header = followUpHeader(shownArticle().raw, composer(sender));
    if (!header) return;
    // The groups come from the header just built for the follow-up, not from the shown article's
    // own line.
    auto groups = articleHeader(*header, "Newsgroups:");
    if (groups && !groupsTakePosts(headerValue(*groups))) return;

    ComposeFile f;
    if (!createdOrSaid(f)) return;
    f.write(*header);
    offerQuote(f);
    // Appended after the optional quote, so the signature ends the draft.
    print(appendSignature(f, "Warning: couldn't find signature %s ...\n"));
    // The draft must be closed before the editor opens it by name.
    if (!closedOrSaid(f)) return;
    print("OK. Just a second, please\n");
    if (!editedOrSaid(f)) return;
    // Declining here discards the draft, since a successful edit does not keep it.
    if (!askYes("\nContinue with REPLY (y/n)? ")) return;
    // Any result but `posted` keeps the text for another try.
    if (postComposed(f, followUpMessages) != PostResult::posted) f.keep();
}

} // namespace

void followUp(const ShownArticle& article) {
    showArticle(article);
    clearScreen(plainColor);
    showCursorAt(2, 2);
    composeFollowUp();
    hideCursor();
}
