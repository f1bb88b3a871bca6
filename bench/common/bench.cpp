#include "common/bench.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

#include "loader/loader.h"
#include "nntp/nntp.h"
#include "support/inn_server.h"

namespace bench {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double runVelkLoader(const std::string& address, const std::vector<std::string>& groups) {
    openConnections(address);
    std::string line;
    for (Connection* c : {&foregroundConnection, &backgroundConnection}) {
        readStatusLine(*c, line);
        sendCommand(*c, "MODE READER\r\n");
        readStatusLine(*c, line);
    }
    std::vector<GroupRequest> requests;
    for (const std::string& g : groups)
        requests.push_back({g, {}, true});
    std::mutex m;
    std::condition_variable done;
    bool last = false;
    LoaderOutput output;
    output.loaded = [&, lastSlot = static_cast<int>(groups.size()) - 1](int slot, GroupLoad&&) {
        std::lock_guard<std::mutex> g(m);
        if (slot == lastSlot) last = true;
        done.notify_all();
    };
    output.failed = [](const std::string& why) {
        fprintf(stderr, "the loader failed: %s", why.c_str());
        exit(1);
    };
    auto start = std::chrono::steady_clock::now();
    startBackgroundLoader(std::move(requests), std::move(output));
    std::unique_lock<std::mutex> g(m);
    done.wait(g, [&] { return last; });
    return secondsSince(start);
}

std::vector<std::string> fillGroups(testsupport::InnServer& inn, const std::string& prefix,
                                    int groups, int articles, const std::string& subject) {
    std::vector<std::string> names;
    for (int g = 0; g < groups; ++g) {
        names.push_back(prefix + std::to_string(g));
        inn.createGroup(names.back());
        std::vector<testsupport::Article> batch;
        for (int a = 1; a <= articles; ++a)
            batch.push_back({{{"Subject", subject + std::to_string(a)}}, "text\n"});
        inn.postMany(names.back(), batch);
    }
    return names;
}

void printRow(const std::string& what, double value, const std::string& unit) {
    printf("  %-58s %12.3f %s\n", what.c_str(), value, unit.c_str());
}

std::vector<Binary> velkBinaries() {
    std::vector<Binary> binaries{{"velk", VELK_BINARY}};
    const char* old = getenv("VELK_OLD_BINARY");
    if (old && *old) binaries.push_back({"previous velk", old});
    return binaries;
}

namespace {

std::vector<double> sorted(std::vector<double> v) {
    if (v.empty()) v.push_back(0);
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

double Runs::median() const {
    std::vector<double> v = sorted(values);
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Runs::low() const {
    return sorted(values).front();
}

double Runs::high() const {
    return sorted(values).back();
}

void printRuns(const std::string& what, const Runs& runs, double scale, const std::string& unit) {
    printf("  %-58s %12.3f %s (%.3f .. %.3f, %zu runs)\n", what.c_str(), runs.median() * scale,
           unit.c_str(), runs.low() * scale, runs.high() * scale, runs.values.size());
}

ScratchEtc::ScratchEtc(const std::vector<std::string>& groups) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velk-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern + "/";
    if (groups.empty()) return;
    std::ofstream grp(path + "news.grp");
    for (const std::string& g : groups)
        grp << g << "\n";
}

ScratchEtc::~ScratchEtc() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

long statusKb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long kb = 0;
    while (in >> key) {
        if (key == field + ":") {
            in >> kb;
            return kb;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

} // namespace bench
