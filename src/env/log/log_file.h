#pragma once

#include <string>
#include <string_view>

#include "platform/descriptor.h"

namespace tarv {

/// A program's log file, which all its processes append to. Every line begins with the time, the kind of message and
/// the user. A failing write is ignored: there is nowhere left to report it.
class LogFile {
public:
    bool open(const std::string& path);
    bool is_open() const { return static_cast<bool>(file_); }

    /// Keeps other processes out between the two, which may nest. The last unlock commits the file to disk.
    void lock();
    void unlock();

    /// `kind` is 'E', 'W' or 'I'.
    void log_write_text(std::string_view text, char kind);

private:
    platform::Descriptor file_;
    int locks_ = 0;
    bool at_line_start_ = false;
};

std::string log_line_prefix(char kind);

}  // namespace tarv
