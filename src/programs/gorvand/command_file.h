#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "env/streams/stream.h"
#include "programs/gorvand/command_log.h"

namespace tarv {

/// The number of lines of a file; nothing with errno.
std::optional<int> cmdfile_count_lines(const std::string& name);

/// Removes the next word, with the blanks and tabs before it, from `rest`.
std::string_view take_word(std::string_view& rest);
/// The number that the text begins with, or 0.
int32_t leading_number(std::string_view text);

/// The lines of a command file that are in force. Comments and directives are copied to the log as they are passed.
class CommandFile {
public:
    /// A line can hold a command or the value of one field, and no row is longer than 64 kB: a longer line than this
    /// is no command, and ends the file.
    static constexpr size_t kMaxLineLength = size_t{1} << 20;

    /// Reads the file as it goes, a line at a time. As in a text that ends with its first NUL, a NUL ends the file.
    CommandFile(StreamPtr file, CommandLog& log) : file_(std::move(file)), log_(log) {}

    /// Nothing at the end, or after a faulty directive. The line is valid up to the next call of either.
    std::optional<std::string_view> cmdfile_next_line();
    /// The next line without its first character, if that is `kind`.
    std::optional<std::string_view> cmdfile_follow_line(char kind);

    bool faulty() const { return faulty_; }
    /// What stopped the reading of the file before its end, or empty.
    const std::string& refusal() const { return refusal_; }

private:
    std::optional<std::string_view> peek();
    /// False at the end of the file, or when it cannot be read on.
    bool read_line();
    /// Returns the complaint, or null.
    const char* obey(std::string_view directive);

    StreamPtr file_;
    std::string line_;     // that of `next_`
    std::string current_;  // the line handed out last
    int line_number_ = 0;
    bool at_end_ = false;
    std::string refusal_;
    CommandLog& log_;
    std::optional<std::string_view> next_;
    bool transactions_ = true;
    std::optional<bool> condition_;  // the setting of TRANSACTIONS that the current part is for
    bool faulty_ = false;
};

}  // namespace tarv
