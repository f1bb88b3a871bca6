// Messages posted to the user-interface thread: the loader's results, its
// failure and requests to end. A descriptor wakes the event loop.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#include "console/console.h"
#include "reader/private.h"

namespace {

struct Message {
    enum Kind { loaded, portion, exitRequest, loginWanted } kind = loaded;
    int slot = 0;
    bool first = false; // a portion that starts the list afresh
    std::string name;   // the group the loader was asked for
    GroupLoad load;
    int status = 0;
    std::string text;
};

std::mutex queueLock;
std::deque<Message> queue;
int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
const std::thread::id uiThread = std::this_thread::get_id();
ExitRoutine exitRoutine = nullptr;

void post(Message&& m) {
    {
        std::lock_guard<std::mutex> g(queueLock);
        queue.push_back(std::move(m));
    }
    uint64_t one = 1;
    (void)!write(wakeFd, &one, sizeof one);
}

ListWatcher watcher = nullptr;

// The loader's copy may be older than the table only by slots it was not
// asked for: a slot is filled when it still holds the group asked for,
// and is not built already. Portions grow the list; the end brings the
// rest. A list begun afresh (the loader asked again after a lost
// connection) or put in order at the end is a list replaced. Each piece
// meets the score rules as it comes, so that no killed article shows for a
// moment.
void apply(Message& m) {
    if (m.slot >= subscriptions.count() || subscriptions[m.slot].name != m.name) return;
    Subscription& s = subscriptions[m.slot];
    if (s.loaded) return;
    bool replaced = s.growing && (m.kind == Message::portion ? m.first : !m.load.continued);
    scoreList(s.name, m.load.articles, s.readRanges);
    if (m.kind == Message::portion) {
        if (replaced || !s.growing)
            s.headers = std::move(m.load.articles);
        else
            s.headers.append(m.load.articles);
        s.growing = true;
    } else {
        for (const ReadRange& r : m.load.gone)
            markRead(s.readRanges, r.low, r.high);
        if (s.growing && m.load.continued) {
            s.headers.append(m.load.articles);
            m.load.articles = std::move(s.headers);
            replaced = m.load.articles.sortByNumber();
        }
        takeLoad(s, std::move(m.load));
        s.headers.shrink();
        s.growing = false;
    }
    if (watcher) watcher(m.slot, replaced);
}

std::vector<GroupRequest> snapshot() {
    std::vector<GroupRequest> groups;
    for (const Subscription& s : subscriptions.slots)
        groups.push_back({s.name, s.readRanges, true});
    return groups;
}

// The loader's connection met a 480 before anyone logged in: the user's
// side logs in (news.auth or the questions) while the loader waits.
struct LoginRequest {
    std::mutex lock;
    std::condition_variable answered;
    bool asked = false, done = false, ok = false;
} login;

bool relayLogin() {
    std::unique_lock<std::mutex> g(login.lock);
    if (!login.asked) {
        login.asked = true;
        Message m;
        m.kind = Message::loginWanted;
        post(std::move(m));
    }
    login.answered.wait(g, [] { return login.done; });
    return login.ok;
}

void answerLogin() {
    bool ok = foregroundConnection.error == NetError::none && logInAgain(foregroundConnection);
    std::lock_guard<std::mutex> g(login.lock);
    login.done = true;
    login.ok = ok;
    login.answered.notify_all();
}

// While an exchange is under way only exit requests are taken; a login
// waits, too, while the user's side is already inside one or still takes
// in the rest of an article shown while it comes.
bool takeable(const Message& m, bool idle) {
    if (m.kind == Message::exitRequest) return true;
    bool busy = foregroundConnection.loggingIn || foregroundConnection.responseTruncated;
    return idle && !(m.kind == Message::loginWanted && busy);
}

} // namespace

namespace {
std::mutex noteLock;
std::string note;
} // namespace

void setExitNote(std::string_view text) {
    std::lock_guard<std::mutex> g(noteLock);
    note = text;
}

std::string exitNote() {
    std::lock_guard<std::mutex> g(noteLock);
    return note;
}

void setExitRoutine(ExitRoutine routine) {
    exitRoutine = routine;
}

void endProcess(int status, const std::string& message, bool save) {
    exitRoutine(status, message, save);
    _exit(status); // not reached: the routine ends the process
}

void requestExit(int status, const std::string& message) {
    if (std::this_thread::get_id() == uiThread) endProcess(status, message, true);
    Message m;
    m.kind = Message::exitRequest;
    m.status = status;
    m.text = message;
    post(std::move(m));
}

int messageDescriptor() {
    return wakeFd;
}

void takeMessages(bool idle) {
    uint64_t count;
    (void)!read(wakeFd, &count, sizeof count);
    for (;;) {
        Message m;
        {
            std::lock_guard<std::mutex> g(queueLock);
            auto it = std::find_if(queue.begin(), queue.end(),
                                   [idle](const Message& m) { return takeable(m, idle); });
            if (it == queue.end()) return;
            m = std::move(*it);
            queue.erase(it);
        }
        if (m.kind == Message::exitRequest) endProcess(m.status, m.text, true);
        if (m.kind == Message::loginWanted)
            answerLogin();
        else
            apply(m);
    }
}

void startLoading() {
    for (Subscription& s : subscriptions.slots)
        s.loaded = s.growing = false;
    std::vector<GroupRequest> groups = snapshot();
    LoaderOutput output;
    output.failed = [](const std::string& why) { requestExit(1, why); };
    setLoginRelay(relayLogin);
    // The names go with the results, so each is checked against its slot.
    std::vector<std::string> names;
    for (const GroupRequest& r : groups)
        names.push_back(r.name);
    output.loaded = [names](int slot, GroupLoad&& load) {
        Message m;
        m.slot = slot;
        m.name = names[static_cast<size_t>(slot)];
        m.load = std::move(load);
        post(std::move(m));
    };
    output.grew = [names](int slot, ArticleList&& portion, bool first) {
        Message m;
        m.kind = Message::portion;
        m.slot = slot;
        m.first = first;
        m.name = names[static_cast<size_t>(slot)];
        m.load.articles = std::move(portion);
        post(std::move(m));
    };
    startBackgroundLoader(std::move(groups), std::move(output));
}

bool isLoaded(int slot) {
    return slot < subscriptions.count() && subscriptions[slot].loaded;
}

void waitLoaded(int slot) {
    takeMessages(true);
    while (slot < subscriptions.count() && !subscriptions[slot].loaded) {
        waitForMessages();
        takeMessages(true);
    }
}

void waitListed(int slot) {
    takeMessages(true);
    while (slot < subscriptions.count() && !subscriptions[slot].loaded &&
           subscriptions[slot].headers.empty()) {
        waitForMessages();
        takeMessages(true);
    }
}

void watchLists(ListWatcher w) {
    watcher = w;
}

bool allGroupsLoaded() {
    int n = subscriptions.count();
    return n < 1 || subscriptions[n - 1].loaded;
}
