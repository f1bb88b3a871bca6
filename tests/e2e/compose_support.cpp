#include "e2e/compose_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace e2e {

namespace {

void makeExecutable(const std::string& path) {
    chmod(path.c_str(), 0755);
}

// The scripts find their files beside themselves.
const char* const editorScript = R"(#!/bin/sh
f="$1"
d=$(dirname "$0")
printf '%s' "$f" > "$d/composed-name"
stty -a > "$d/terminal" 2>&1
cp "$f" "$d/composed"
{ sed '/^$/q' "$f"; cat "$d/body"; sed '1,/^$/d' "$f"; } > "$d/edited"
cat "$d/edited" > "$f"
)";

const char* const mailerScript = R"(#!/bin/sh
d=$(dirname "$0")
for a in "$@"; do printf '%s\n' "$a"; done > "$d/args"
cat > "$d/stdin"
)";

} // namespace

FakeEditor::FakeEditor(const Edit& edit) {
    dir_.write("body", edit.body);
    dir_.write("editor", editorScript + edit.shell + "\n" +
                             (edit.endMark ? "printf '\\032' >> \"$f\"\n" : "") + "exit " +
                             std::to_string(edit.status) + "\n");
    makeExecutable(dir_.file("editor"));
}

std::string FakeEditor::command() const {
    return dir_.file("editor") + " %s";
}

std::string FakeEditor::fileName() const {
    return dir_.read("composed-name");
}

std::vector<std::string> FakeEditor::terminalSettings() const {
    std::istringstream in(dir_.read("terminal"));
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

FakeMailer::FakeMailer(int status) {
    dir_.write("sendmail", mailerScript + ("exit " + std::to_string(status) + "\n"));
    makeExecutable(dir_.file("sendmail"));
}

std::string FakeMailer::path() const {
    const char* p = getenv("PATH");
    return dir_.path() + ":" + (p ? p : "/usr/bin:/bin");
}

SplitArticle splitArticle(const std::string& text) {
    size_t end = text.find("\n\n");
    if (end == std::string::npos) return {text, ""};
    return {text.substr(0, end + 1), text.substr(end + 2)};
}

std::string headerOf(const std::string& headers, const std::string& name) {
    std::string key = "\n" + name + ": ";
    std::string all = "\n" + headers;
    size_t at = all.find(key);
    if (at == std::string::npos) return "";
    std::string value;
    for (at += key.size();; ++at) {
        size_t end = all.find('\n', at);
        value += all.substr(at, end - at);
        if (end == std::string::npos || end + 1 >= all.size() ||
            (all[end + 1] != ' ' && all[end + 1] != '\t'))
            return value;
        at = end;
    }
}

std::vector<std::string> filesIn(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    return names;
}

long highWater(testsupport::InnServer& inn, const std::string& group) {
    long count = 0, low = 0, high = 0;
    std::sscanf(inn.ask({"GROUP " + group}).c_str(), "211 %ld %ld %ld", &count, &low, &high);
    return high;
}

std::string articleByNumber(testsupport::InnServer& inn, const std::string& group, long n) {
    std::string reply = inn.ask({"GROUP " + group, "ARTICLE " + std::to_string(n)});
    size_t status = reply.find('\n') + 1;
    if (reply.compare(status, 4, "220 ") != 0) return "";
    std::string text = reply.substr(reply.find('\n', status) + 1);
    text.resize(text.size() - 2); // the closing ".\n"
    std::string out;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string_view line(text.data() + at, end - at + 1);
        if (line.substr(0, 2) == "..") line.remove_prefix(1);
        out += line;
    }
    return out;
}

} // namespace e2e
