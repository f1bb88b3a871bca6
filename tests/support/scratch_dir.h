// A scratch directory for tests, removed with its files when it goes.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes the file (mode 0755 when executable) and returns its path.
    std::string write(const std::string& name, const std::string& text,
                      bool executable = false) const;
    std::string read(const std::string& name) const; // "" when missing
    // The names of the files in it.
    std::vector<std::string> list() const;

  private:
    std::string path_;
};

} // namespace testsupport
