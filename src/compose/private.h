// What the composition files share: the composed file, header lookup and
// building, quoting, the editor and mailer, and the POST exchange.
#pragma once

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compose/compose.h"

// Input fields keep their capacities; the texts built from them have none.
constexpr size_t answerCapacity = 127;
constexpr size_t recipientCapacity = 255;
// The longest line, without its line end, that NNTP and mail carry.
constexpr size_t maxLineOctets = 998;

// The whole file; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string& text);

// $TMPDIR or /tmp, ending in "/".
std::string temporaryDirectory();

// The composed file: new, unique, mode 0600, in $TMPDIR or /tmp. It is
// removed when the object goes, unless keep() was called: every way out
// that does not hand the text to the user removes it.
class ComposeFile {
  public:
    ComposeFile();
    ~ComposeFile();
    ComposeFile(const ComposeFile&) = delete;
    ComposeFile& operator=(const ComposeFile&) = delete;

    bool created() const { return fd_ >= 0 || closed_; }
    const std::string& name() const { return name_; }
    // False once any write failed.
    bool write(std::string_view text);
    bool close();
    void keep() { kept_ = true; }
    bool kept() const { return kept_; }

  private:
    std::string name_;
    int fd_ = -1;
    bool closed_ = false;
    bool failed_ = false;
    bool kept_ = false;
};

// Date line value (RFC 5322): local time as $TZ sets it, English names, a
// four-digit year and the zone as a numeric offset.
std::string newsDate();
std::string newsDate(time_t when);
// The X-Newsreader value.
std::string newsreaderId();

// An environment value, or nothing when unset or empty. The value ends at
// its first line end, so that it cannot add header lines.
std::optional<std::string> environmentValue(const char* name);

// "Re: " and the subject with one leading "re: " dropped; nothing when the
// value is empty.
std::optional<std::string> replySubject(std::string_view subjectLine);
// The parent's References followed by its Message-ID; empty when neither.
std::string buildReferences(std::string_view raw);
// The bracketed identifier of a Message-ID value: from its first "<" to the
// first ">" after it (or the end); empty without "<".
std::string messageIdentifier(std::string_view value);
// The address of a From value ("Name <a@b>", "a@b (Name)", "a@b"), lower case.
std::string mailAddress(std::string_view value);

// One header line, folded at blanks where it grows past `width` columns
// (servers refuse lines past 998), ending with "\n".
std::string headerLine(std::string_view line, size_t width = 78);

// A composed article or mail made ready to send: unchanged when it is
// ASCII; else Subject, Organization and the display names of From, To, Cc
// and Reply-To as encoded words, and (unless the text declares its own)
// MIME-Version, Content-Type text/plain in UTF-8 and an 8bit transfer
// encoding.
std::string withMime(std::string_view text);

struct Composer {
    std::string sender;
    std::optional<std::string> organization;
    std::string date;
};
// No Distribution line when `distribution` is empty.
std::string newArticleHeader(const std::string& group, const std::string& distribution,
                             const std::string& subject, const Composer& c);
// The author asks for answers by mail ("Followup-To: poster").
bool followUpToPoster(std::string_view raw);
// To the groups of Followup-To when the article names some, else to its
// Newsgroups. Nothing when the article's Subject value is empty (the reply
// is dropped).
std::optional<std::string> followUpHeader(std::string_view raw, const Composer& c);
// The typed recipient, else the article's Reply-To value, else its From
// value ("" without either line); nothing when that value is empty.
std::optional<std::string> replyRecipient(std::string_view raw, const std::string& typed);
std::optional<std::string> mailReplyHeader(std::string_view raw, const std::string& recipient,
                                           const Composer& c);
// The article's own Newsgroups, Subject, Distribution, Followup-To and
// References, the user as sender, and Supersedes naming the article.
std::string supersedeHeader(std::string_view raw, const Composer& c);

// '>' unless VELKQUOTE's value is the decimal code of a letter, digit,
// punctuation mark or blank.
char quoteChar(const char* setting);
// The body of the article as received, decoded to UTF-8 text, one entry a
// line; and the same as text with "\n" line ends.
std::vector<std::string> bodyLines(std::string_view raw);
std::string articleText(std::string_view raw);
// The attribution and the quoted body of the article as received (see
// articleView.raw), in its ROT13 state when `rotated`.
std::string quoteArticle(std::string_view raw, char quote, bool rotated);

// The signature block ("\n-- \n" and the file's text); nothing when the
// file cannot be read or is no text (a NUL byte, or too long).
enum class SignatureProblem { none, missing, notText };
SignatureProblem readSignature(const std::string& path, std::string& block);
// Appends $VELKSIGNATURE's signature; returns the warning to show (empty
// when there is none), `missingFormat` naming a file that cannot be read.
std::string appendSignature(ComposeFile& file, const char* missingFormat);

std::string shellQuoted(std::string_view text);
// VELKEDITOR with its first %s replaced by the quoted name (appended when it
// has none); else $VISUAL, $EDITOR, vi with the name appended.
std::string editorCommand(const char* velkEditor, const char* visual, const char* editor,
                          const std::string& fileName);

struct ProgramResult {
    bool started = false;
    int status = 0;     // the exit status once started; -1 after a signal
    std::string error;  // why it could not be started
    std::string output; // what it printed, when captured
    bool ok() const { return started && status == 0; }
};
// Runs the editor on the file with the terminal handed over.
ProgramResult runEditor(const std::string& fileName);

// The sender and the recipients are bare addresses (see bareAddresses).
std::vector<std::string> mailerArguments(const std::string& program, const std::string& sender,
                                         const std::vector<std::string>& recipients);
// Hands the file to sendmail (or $VELKSENDMAIL) on standard input.
ProgramResult sendViaMailer(const std::string& fileName, const std::string& sender,
                            const std::vector<std::string>& recipients);

// The groups of a Newsgroups value, in order, each once.
std::vector<std::string> newsgroupNames(std::string_view value);
// The LIST ACTIVE commands that ask for the groups' status, each within
// NNTP's command line; a name holding wildmat characters is no group a
// server carries and is not asked for.
std::vector<std::string> activeCommands(const std::vector<std::string>& groups);
// The status letter of each line of a LIST ACTIVE block ("name high low
// status"), added to `status`.
void takeActiveLines(std::string_view block, std::map<std::string, char>& status);
// Why an article to the groups cannot be posted, given the status the
// server lists for each (a group it does not list is one it lacks); empty
// when it can.
std::string postingRefusal(const std::vector<std::string>& groups,
                           const std::map<std::string, char>& status);
// Asks the server about the groups of a Newsgroups value before the text
// is written; says why and waits for a key when they take no post. A server
// without LIST ACTIVE is taken to accept them. The caller holds
// connectionLock when the loader may run.
bool groupsTakePosts(std::string_view newsgroups);

// The text with a header line "name: value" at the end of its headers,
// unless it has that header already or `value` is empty.
std::string withHeader(std::string_view text, const char* name, const std::string& value);

// RFC 8315 values (sha256) for the user's bare address and a Message-ID,
// from the secret in the ETC directory (made, mode 0600, on first use);
// empty when there is no secret or no identifier.
std::string cancelLock(const std::string& user, const std::string& id);
std::string cancelKey(const std::string& user, const std::string& id);
// The text with a Cancel-Lock for the article's Message-ID `id`, and a
// Cancel-Key for the article that its Control: cancel or Supersedes
// replaces, the user being the address of its From. A secret file that is
// not the user's alone is not used: `warning` says so (else it is empty).
std::string withCancelLocks(std::string_view text, const std::string& id, std::string& warning);

// The article as it goes to the server after POST: every line ending in
// CR LF, dot-stuffed, a 0x1A at the very end dropped, the terminating line
// appended.
std::string encodeArticle(std::string_view text);

// What a posting flow prints at each step of the POST exchange.
struct PostMessages {
    const char* cannotOpen;
    const char* refused;
    const char* progress;
    const char* posted;
    const char* failed;
    bool waitForKeys;
};
enum class PostResult { cannotOpen, refused, posted, failed };
// A prepared file, sent as it stands.
PostResult sendArticleFile(const std::string& path, const PostMessages& m);
// The edited file of a composition flow, made ready by withMime, posted;
// the file is named as the keeper of the text when it is not.
PostResult postComposed(const ComposeFile& f, const PostMessages& m);

// Sends text of any length on the foreground connection.
void sendArticleText(std::string_view text);

// The mail reply's dialogue, from the recipient prompt on; the screen is
// the caller's.
void composeMailReply();

// Line-mode pieces shared by the flows.
// VELKUSER, or the answer to the from prompt; empty when the user gave up.
std::string senderAddress();
Composer composer(const std::string& sender);
// Prints the question and reads one key without echo: y or Y.
bool askYes(const char* question);
// The format with its first %s replaced by the name.
std::string withName(const char* format, const std::string& name);
// Names the file that keeps the user's text.
void sayKept(const std::string& fileName);

constexpr const char* cannotOpenTemp = "Could not open temp file %s\n. Press any key.";
// Each says why and waits for a key when the step fails; an editor that
// fails leaves the text kept and named. A text with a line too long to
// send is named, and the user edits again or keeps the text unsent.
bool createdOrSaid(const ComposeFile& f);
bool closedOrSaid(ComposeFile& f);
bool editedOrSaid(ComposeFile& f);
// Asks whether to quote the shown article, and quotes it.
void offerQuote(ComposeFile& f);

// The article the public operations were given, for the steps of their
// dialogues.
void showArticle(const ShownArticle& article);
const ShownArticle& shownArticle();

// The cancel control message for the article as received, or the reason
// there is none (the message to show).
struct CancelPlan {
    std::string problem;
    std::string from; // the From value, to check the article is the user's
    std::string message;
};
CancelPlan planCancel(std::string_view raw);
// The user's address is the address in the article's From value.
bool isOwnArticle(std::string_view fromValue, std::string_view user);
