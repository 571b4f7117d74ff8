#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarv::test {

/// Empty when there is no such file.
std::string read_file(const std::string& path);
/// Makes the missing directories too.
void write_file(const std::string& path, std::string_view contents);

/// A new directory that goes, with all in it, when the process that made it drops it.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory();

    const std::string& root() const { return root_; }
    std::string path(std::string_view relative) const;

    std::string read(std::string_view relative) const;
    /// Both return the file's absolute path.
    std::string write(std::string_view relative, std::string_view contents) const;
    std::string append(std::string_view relative, std::string_view contents) const;

protected:
    /// False in a forked copy of the process.
    bool is_mine() const;

private:
    std::string root_;
    int owner_;
};

/// The roots of the temporary directories that live in this process now.
std::vector<std::string> temporary_directories();

}  // namespace tarv::test
