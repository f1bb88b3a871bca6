// A mail reply to the author of the shown article, handed to sendmail.
#include "compose/compose.h"
#include "compose/private.h"
#include "console/console.h"
#include "screens/article_view.h"

namespace {

// The mailer's own words, then velk's when it did not take the mail.
bool mailed(const ProgramResult& r) {
    print(r.output);
    if (r.ok()) return true;
    if (!r.started)
        print("Could not run sendmail: " + r.error + "\n");
    else
        print("sendmail failed (exit status " + std::to_string(r.status) + ").\n");
    return false;
}

void sendComposed(ComposeFile& f, const std::string& sender, const std::string& recipient) {
    if (recipient.empty()) {
        print("No recipient: nothing was sent.\n");
        f.keep();
    } else if (!mailed(sendViaMailer(f.name(), sender, recipient))) {
        f.keep();
    }
    if (f.kept()) sayKept(f.name());
    print("Press a key to continue\n");
    waitForKey();
}

void composeMailReply() {
    std::string sender = senderAddress();
    if (sender.empty()) return;
    print("Leave empty for reply by mail to article's author ...\n\n");
    print("Enter to           --> ");
    auto recipient = replyRecipient(articleView.raw, readLine(recipientCapacity));
    if (!recipient) return;
    auto header = mailReplyHeader(articleView.raw, *recipient, composer(sender));
    if (!header) return;

    ComposeFile f;
    if (!createdOrSaid(f)) return;
    f.write(*header);
    offerQuote(f);
    std::string warning = appendSignature(f, "Warning: couldn't find signature %s ...\n");
    if (!warning.empty()) {
        print(warning);
        waitForKey();
    }
    if (!closedOrSaid(f) || !editedOrSaid(f)) return;
    if (askYes("\nContinue with MAIL (y/n)? ")) sendComposed(f, sender, *recipient);
}

} // namespace

void replyByMail() {
    clearScreen(plainColor);
    showCursorAt(2, 0);
    composeMailReply();
    hideCursor();
    drawPage();
}
