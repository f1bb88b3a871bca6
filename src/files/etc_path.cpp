/*
 * Builds the full path of a news file from its bare name, asking the environment for the directory
 * before the password database.
 */
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/files.h"

namespace {

std::string homeDirectory() {
    const char* home = getenv("HOME");
    // An empty HOME counts as unset; the current directory is the last resort.
    if (home && *home) return home;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : ".";
}

} // namespace

std::string etcPath(std::string_view name) {
    std::string dir;
    const char* etc = getenv("ETC");
    if (etc && *etc) {
        dir = etc;
        if (dir.back() == ';') dir.pop_back();
        if (dir.empty() || dir.back() != '/') dir += '/';
    } else {
        dir = homeDirectory() + "/.velk/";
        mkdir(dir.c_str(), 0700); // an existing directory is fine
    }
    return dir + std::string(name);
}
