// The background load with the commands of many groups sent ahead of their
// replies: across a distant link a round trip per command is what a load
// costs, so the window keeps the server busy while the replies come back
// in the order of the commands.
#include <deque>
#include <limits>

#include "loader/private.h"

namespace {

// Command bytes unanswered at any time. The commands wait in the server's
// receive buffer while it writes replies that velk is not reading yet; kept
// well inside that buffer (Linux starts a socket at 128 kB, and other
// systems at 64 kB), no write of ours ever waits on an unread reply.
// About four hundred groups: a 1,000-group load takes three round trips.
constexpr size_t windowBytes = 32768;
// Reopens and logins in a row without a group completed.
constexpr int retryLimit = 3;
// The first group's list is the one the user sees first, and a server may
// send nothing of an overview until it has all of the range (INN: the
// first lines of 50,000 after 150 ms, of XHDR after 2 ms): its first
// articles are asked for on their own.
constexpr ArticleNumber firstScreenArticles = 200;

enum class Outcome { complete, needsHead, lost, login, noOverview };

bool ok(const Connection& c) {
    return c.error == NetError::none;
}

void skipBlock(Connection& c, int code) {
    if (code != 221 && code != 224 && code != 225) return;
    std::string block;
    readTextResponse(c, block);
    drainTextResponse(c, block);
}

class Pipeline {
  public:
    Pipeline(Connection& c, const std::vector<GroupRequest>& groups, const LoaderOutput& output)
        : c_(c), groups_(groups), output_(output) {}

    bool run() {
        for (Outcome o; !groups_.empty() && (o = askWithFirstGroup()) != Outcome::complete;)
            if (!recover(o)) return false;
        while (done_ < groups_.size()) {
            if (sent_ == done_ || inFlight_ <= windowBytes / 2) send();
            GroupLoad load;
            Outcome outcome = ok(c_) ? readGroup(done_, load) : Outcome::lost;
            if (outcome == Outcome::complete)
                post(std::move(load));
            else if (!(outcome == Outcome::needsHead ? byHead() : recover(outcome)))
                return false;
        }
        return true;
    }

  private:
    // The overview question goes out with the first group's commands, so
    // that the first subjects cost no round trip of their own. A server
    // without OVER answers the guessed commands with 500: those replies are
    // read and dropped, and the group is asked again with the command the
    // server named. The other groups wait for the answer, so that such a
    // server is sent nothing twice but the first group. One that answers
    // only after a login is asked again once logged in (and taken at its
    // word the second time).
    Outcome askWithFirstGroup() {
        if (overviewSupport(c_).source != HeaderSource::unknown) return Outcome::complete;
        send(overviewQuestion, 1);
        if (!ok(c_) || !takeOverviewAnswers(c_, !askedAfterLogin_)) return Outcome::lost;
        HeaderSource learnt = overviewSupport(c_).source;
        if (learnt == HeaderSource::over) return Outcome::complete;
        drain(done_);
        resend();
        if (!ok(c_)) return Outcome::lost;
        if (learnt != HeaderSource::unknown) return Outcome::complete;
        askedAfterLogin_ = true;
        return Outcome::login;
    }

    // Until the server has said which header command it answers, OVER,
    // which every server of RFC 3977 has.
    HeaderSource source() const {
        HeaderSource known = overviewSupport(c_).source;
        return known == HeaderSource::unknown ? HeaderSource::over : known;
    }

    // GROUP and the headers for the range known up front, in one go; a
    // name too long for a command is sent nothing (411 without asking).
    std::string commandsFor(size_t slot) const {
        const GroupRequest& r = groups_[slot];
        std::string group = "GROUP " + r.name + "\r\n";
        if (group.size() > maxSend) return "";
        HeaderSource source = this->source();
        ArticleNumber from = subjectsFromStart(r);
        if (!splitsFirstScreen(slot)) return group + headerCommand(source, from, std::nullopt);
        return group + headerCommand(source, from, firstScreenEnd(r)) +
               headerCommand(source, firstScreenEnd(r) + 1, std::nullopt);
    }

    static ArticleNumber firstScreenEnd(const GroupRequest& r) {
        return subjectsFromStart(r) + firstScreenArticles - 1;
    }

    bool splitsFirstScreen(size_t slot) const {
        return slot == 0 && source() != HeaderSource::xhdr &&
               subjectsFromStart(groups_[slot]) <
                   std::numeric_limits<ArticleNumber>::max() - firstScreenArticles;
    }

    // The window filled, after `batch` (what goes first, not counted), with
    // at most `groups` more groups.
    void send(std::string batch = "", size_t groups = std::numeric_limits<size_t>::max()) {
        size_t before = batch.size();
        for (size_t end = sent_ + std::min(groups, groups_.size() - sent_); sent_ < end;) {
            std::string commands = commandsFor(sent_);
            if (sent_ > done_ && inFlight_ + batch.size() - before + commands.size() > windowBytes)
                break;
            batch += commands;
            int replies = commands.empty() ? 0 : splitsFirstScreen(sent_) ? 3 : 2;
            slots_.push_back({commands.size(), replies});
            ++sent_;
        }
        inFlight_ += batch.size() - before;
        if (!batch.empty()) sendAhead(c_, batch);
    }

    // The replies to one group's commands, checked as the one-group
    // builder checks them.
    Outcome readGroup(size_t slot, GroupLoad& out) {
        const GroupRequest& r = groups_[slot];
        if (slots_[slot - done_].replies == 0) {
            out.code = 411;
            out.statusLine = "411 group name too long";
            return Outcome::complete;
        }
        out.code = readReply(c_, out.statusLine);
        std::string line;
        int code = readReply(c_, line);
        std::optional<GroupRange> range = groupRange(r, out);
        PortionSink sink = [this, slot](ArticleList&& portion, bool first) {
            output_.grew(static_cast<int>(slot), std::move(portion), first);
        };
        const PortionSink* portions = output_.grew ? &sink : nullptr;
        bool firstScreen = splitsFirstScreen(slot) && ok(c_) && code == 224 && range;
        if (splitsFirstScreen(slot)) code = takeFirstScreen(r, range, code, out, portions);
        if (!ok(c_)) return Outcome::lost;
        if (overviewRefused(source(), code)) return Outcome::noOverview;
        if (out.code == 480 || code == 480 || !range) {
            skipBlock(c_, code);
            if (!ok(c_)) return Outcome::lost;
            return out.code == 480 || code == 480 ? Outcome::login : Outcome::complete;
        }
        GroupRange rest = *range;
        if (firstScreen) rest.from = std::max(rest.from, firstScreenEnd(r) + 1);
        bool head = takeHeaders(c_, r, rest, code, out, portions);
        if (!ok(c_)) return Outcome::lost;
        out.articles.shrink();
        // A server that gave the first screen's overview has no need of
        // HEAD: an empty rest (423) is a group that fits the first screen.
        return head && !firstScreen && headWanted(r, *range) ? Outcome::needsHead
                                                             : Outcome::complete;
    }

    // The first screen's reply: its articles taken and handed over at once.
    // Gives the code of the reply for the rest, read next; a refusal or a
    // login asked for is left to that reply, which says the same.
    int takeFirstScreen(const GroupRequest& r, const std::optional<GroupRange>& range, int code,
                        GroupLoad& out, const PortionSink* portions) {
        std::optional<GroupRange> asked = range;
        if (asked) asked->last = std::min(asked->last, firstScreenEnd(r));
        if (code == 224 && asked && asked->last >= std::max(asked->first, asked->from) && ok(c_)) {
            takeHeaders(c_, r, *asked, code, out, nullptr);
            if (portions && !out.articles.empty() && ok(c_)) {
                (*portions)(std::move(out.articles), true);
                out.articles = ArticleList();
                out.continued = true;
            }
        } else {
            skipBlock(c_, code);
        }
        std::string line;
        return ok(c_) ? readReply(c_, line) : code;
    }

    void post(GroupLoad&& load) {
        output_.loaded(static_cast<int>(done_), std::move(load));
        ++done_;
        inFlight_ -= slots_.front().bytes;
        slots_.pop_front();
        retries_ = 0;
    }

    // Everything unanswered is sent again, from the first group not done.
    void resend() {
        sent_ = done_;
        inFlight_ = 0;
        slots_.clear();
    }

    // The rest of the window's replies from slot `from` on, read and
    // dropped: they answer commands that are sent again.
    void drain(size_t from) {
        std::string line;
        for (size_t slot = from; slot < sent_; ++slot)
            for (int r = 0; r < slots_[slot - done_].replies && ok(c_); ++r)
                skipBlock(c_, readReply(c_, line));
    }

    // Only a dropped connection is opened again: a server silent for
    // minutes, or a failed TLS check, ends the load as it would one group.
    // A server that refuses its overview gets XHDR for everything
    // unanswered.
    bool recover(Outcome outcome) { return recover(outcome, done_ + 1); }
    // `unread`: the first slot whose replies are still to come.
    bool recover(Outcome outcome, size_t unread) {
        if (outcome == Outcome::noOverview) {
            overviewSupport(c_).source = HeaderSource::xhdr;
            drain(unread);
            resend();
            return ok(c_);
        }
        if (outcome == Outcome::lost && c_.error != NetError::lost) return false;
        if (++retries_ > retryLimit) {
            failConnection(c_, NetError::lost, "news server closed the connection\n");
            return false;
        }
        if (outcome == Outcome::login) drain(unread);
        bool again = ok(c_) && outcome == Outcome::login ? logInAgain(c_) : reconnect(c_);
        resend();
        return again;
    }

    // A group without XHDR is built by HEAD, one command at a time over a
    // connection with nothing else in flight: the replies already on their
    // way are taken first and kept until it is done, so that the groups are
    // still posted in order.
    bool byHead() {
        std::vector<std::pair<GroupLoad, bool>> held;
        for (size_t slot = done_ + 1; slot < sent_; ++slot) {
            GroupLoad load;
            Outcome outcome = readGroup(slot, load);
            if (outcome == Outcome::lost || outcome == Outcome::login ||
                outcome == Outcome::noOverview)
                return recover(outcome, slot + 1);
            held.emplace_back(std::move(load), outcome == Outcome::needsHead);
        }
        if (!postByHead()) return false;
        for (auto& [load, needsHead] : held) {
            if (!needsHead)
                post(std::move(load));
            else if (!postByHead())
                return false;
        }
        resend();
        return true;
    }

    bool postByHead() {
        GroupLoad load = loadGroup(c_, groups_[done_]);
        if (!ok(c_)) return false;
        post(std::move(load));
        return true;
    }

    Connection& c_;
    const std::vector<GroupRequest>& groups_;
    const LoaderOutput& output_;
    size_t sent_ = 0, done_ = 0; // groups whose commands are out, groups posted
    size_t inFlight_ = 0;        // command bytes of the groups in between
    // Each one's share of them and the replies its commands get.
    struct Slot {
        size_t bytes;
        int replies;
    };
    std::deque<Slot> slots_;
    int retries_ = 0;
    bool askedAfterLogin_ = false;
};

} // namespace

bool loadPipelined(Connection& c, const std::vector<GroupRequest>& groups,
                   const LoaderOutput& output) {
    return Pipeline(c, groups, output).run();
}
