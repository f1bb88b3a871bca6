#include "e2e/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

TempDir::TempDir() {
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/velk-e2e-XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& text) const {
    std::ofstream(file(name), std::ios::binary) << text;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempDir::exists(const std::string& name) const {
    return std::filesystem::exists(file(name));
}

Session::Session(std::vector<std::string> args, testsupport::Terminal::Env env, int rows)
    : ownEtc_(std::make_unique<TempDir>()), etc_(ownEtc_.get()) {
    start(std::move(args), std::move(env), rows);
}

Session::Session(const TempDir& etc, std::vector<std::string> args, testsupport::Terminal::Env env,
                 int rows, int cols)
    : etc_(&etc) {
    start(std::move(args), std::move(env), rows, cols);
}

void Session::start(std::vector<std::string> args, testsupport::Terminal::Env env, int rows,
                    int cols) {
    args.insert(args.begin(), VELK_BINARY);
    testsupport::Terminal::Env all = {{"ETC", etc_->path()},
                                      {"LANG", "C.UTF-8"},
                                      {"LC_ALL", "C.UTF-8"},
                                      {"VELKBEEPLOG", beepDir_.file("beeps")},
                                      {"NEWSSERVER", testsupport::kUnset},
                                      {"NNTPSERVER", testsupport::kUnset},
                                      {"VELKCOLORS", testsupport::kUnset}};
    for (auto& e : env)
        all.push_back(e);
    term_ = std::make_unique<testsupport::Terminal>(args, all, rows, cols, etc_->path());
}

std::vector<Beep> Session::beeps() const {
    std::vector<Beep> out;
    std::istringstream in(beepDir_.read("beeps"));
    Beep b{};
    while (in >> b.hertz >> b.ms)
        out.push_back(b);
    return out;
}

bool Session::show(int row, const std::string& prefix, int timeoutMs) {
    bool shown = term_->waitForRow(row, prefix, timeoutMs);
    term_->settle(100);
    return shown;
}

bool Session::showText(const std::string& text, int timeoutMs) {
    bool shown = term_->waitForText(text, timeoutMs);
    term_->settle(100);
    return shown;
}

void Session::answer(const std::string& prompt, const std::string& text) {
    ASSERT_TRUE(term_->waitForText(prompt)) << term_->screen();
    term_->send(text);
    term_->settle(150);
}

bool Session::pressUntil(testsupport::Key k, int row, const std::string& text, int tries) {
    for (int i = 0; i < tries; ++i) {
        if (term_->row(row) == text) return true;
        press(k);
    }
    return false;
}

void Session::press(testsupport::Key k, int times) {
    term_->press(k, times);
    term_->settle(150);
}

int Session::quit() {
    term_->send("q");
    if (!term_->waitForText("Do you really want to quit (y/n) ?")) return -2;
    term_->send("y");
    return term_->waitExit();
}

std::string headersStatus(const std::string& group, int msgs, int curr) {
    char buf[128];
    snprintf(buf, sizeof buf, " Group %-50.50s msgs=%-5d curr=%-5d", group.c_str(), msgs, curr);
    std::string s = buf;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string viewerStatus(const std::string& group, long msg, int lines, int curr) {
    char buf[128];
    snprintf(buf, sizeof buf, " Group %-34.34s msg=%-10ld lines=%-5d curr=%-5d", group.c_str(), msg,
             lines, curr);
    std::string s = buf;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace e2e
