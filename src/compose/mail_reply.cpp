// A mail reply to the author of the shown article, handed to sendmail.
#include "compose/compose.h"
#include "compose/private.h"
#include "console/console.h"
#include "mime/mime.h"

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

// The mailer gets the text made ready to send in a file of its own, so
// that the user's text stays as written should the mail fail.
bool mailedCopy(const ComposeFile& f, const std::string& sender,
                const std::vector<std::string>& recipients) {
    std::string text;
    ComposeFile sent;
    if (!readWholeFile(f.name(), text) || !sent.write(withMime(text)) || !sent.close()) {
        print(withName("Could not write temp file %s\n", sent.name()));
        return false;
    }
    // Only the address goes to -f: the mailer takes no display name there.
    std::vector<std::string> from = bareAddresses(sender);
    return mailed(sendViaMailer(sent.name(), from.empty() ? sender : from.front(), recipients));
}

void sendComposed(ComposeFile& f, const std::string& sender, const std::string& recipient) {
    std::vector<std::string> recipients = bareAddresses(recipient);
    if (recipients.empty()) {
        print("No recipient: nothing was sent.\n");
        f.keep();
    } else if (!mailedCopy(f, sender, recipients)) {
        f.keep();
    }
    if (f.kept()) sayKept(f.name());
    print("Press a key to continue\n");
    waitForKey();
}

} // namespace

void composeMailReply() {
    std::string sender = senderAddress();
    if (sender.empty()) return;
    print("Leave empty for reply by mail to article's author ...\n\n");
    print("Enter to           --> ");
    auto recipient = replyRecipient(shownArticle().raw, readLine(recipientCapacity));
    if (!recipient) return;
    auto header = mailReplyHeader(shownArticle().raw, *recipient, composer(sender));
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

void replyByMail(const ShownArticle& article) {
    showArticle(article);
    clearScreen(plainColor);
    showCursorAt(2, 0);
    composeMailReply();
    hideCursor();
}
