// Posting a new article from the editor, and a prepared file for -p.
#include "compose/compose.h"
#include "compose/private.h"
#include "console/console.h"

namespace {

const PostMessages newArticleMessages = {
    cannotOpenTemp,
    "posting not allowed for this group.  Press any key.\n",
    " Posting...Please be patient\n",
    "posted ok. Press a key.\n",
    "posting failed.  Press a key.\n",
    true,
};

const PostMessages preparedFileMessages = {
    "Could not open file %s\n",
    "posting not allowed for this group.  Press any key.\n",
    "Posting...Please be patient\n",
    "posted ok.\n",
    "posting failed.\n",
    false,
};

std::string ask(const char* prompt) {
    print(prompt);
    return readLine(answerCapacity);
}

} // namespace

void postNewArticle(const std::string& group) {
    if (!groupsTakePosts(group)) return;
    std::string subject = ask("Enter subject      --> ");
    if (subject.empty()) {
        print("No subject: nothing was posted. Press any key.\n");
        waitForKey();
        return;
    }
    // Most servers know no distribution but their own: without a setting
    // it is asked, and an empty answer leaves the header out.
    auto distribution = environmentValue("VELKDISTRIBUTION");
    if (!distribution) distribution = ask("Enter distribution (empty for none) --> ");
    std::string sender = senderAddress();
    if (sender.empty()) return;

    ComposeFile f;
    if (!createdOrSaid(f)) return;
    f.write(newArticleHeader(group, *distribution, subject, composer(sender)));
    print(appendSignature(f, "Warning: couldn't find signature %s...\n"));
    if (!closedOrSaid(f) || !editedOrSaid(f)) return;
    if (!askYes("\nContinue with POST (y/n) ?")) return;
    if (postComposed(f, newArticleMessages) != PostResult::posted) f.keep();
}

int postPreparedFile(const std::string& path) {
    return sendArticleFile(path, preparedFileMessages) == PostResult::posted ? 0 : 1;
}
