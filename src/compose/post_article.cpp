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

// An empty answer means the user changed their mind.
bool answer(const char* prompt, std::string& value) {
    print(prompt);
    value = readLine(answerCapacity);
    return !value.empty();
}

} // namespace

void postNewArticle(const std::string& group) {
    std::string distribution, subject;
    if (auto d = environmentValue("VELKDISTRIBUTION"))
        distribution = *d;
    else if (!answer("Enter distribution --> ", distribution))
        return;
    if (!answer("Enter subject      --> ", subject)) return;
    std::string sender = senderAddress();
    if (sender.empty()) return;

    ComposeFile f;
    if (!createdOrSaid(f)) return;
    f.write(newArticleHeader(group, distribution, subject, composer(sender)));
    print(appendSignature(f, "Warning: couldn't find signature %s...\n"));
    if (!closedOrSaid(f) || !editedOrSaid(f)) return;
    if (!askYes("\nContinue with POST (y/n) ?")) return;
    if (sendArticleFile(f.name(), newArticleMessages, f.name()) != PostResult::posted) f.keep();
}

int postPreparedFile(const std::string& path) {
    return sendArticleFile(path, preparedFileMessages, "") == PostResult::posted ? 0 : 1;
}
