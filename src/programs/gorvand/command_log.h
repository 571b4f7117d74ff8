#pragma once

#include <cstdio>
#include <memory>

namespace tarv {

/// The file commlog, which tells what was done and how it went.
class CommandLog {
public:
    static constexpr const char* kName = "commlog";

    /// Creates the file in the working directory; when that fails, errno says why.
    CommandLog() : file_(std::fopen(kName, "we"), std::fclose) {}
    bool is_open() const { return file_ != nullptr; }

    [[gnu::format(printf, 2, 3)]] void print(const char* format, ...);
    void flush() { std::fflush(file_.get()); }

    /// After a failed test: how far the other logs of the run have got.
    void cmdfile_file_positions();

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

}  // namespace tarv
