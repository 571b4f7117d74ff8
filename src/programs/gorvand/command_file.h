#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "programs/gorvand/command_log.h"

namespace tarv {

/// Nothing with errno.
std::optional<std::string> cmdfile_read_file(const std::string& name);

/// Removes the next word, with the blanks and tabs before it, from `rest`.
std::string_view take_word(std::string_view& rest);
/// The number that the text begins with, or 0.
int32_t leading_number(std::string_view text);

/// The lines of a command file that are in force. Comments and directives are copied to the log as they are passed.
class CommandFile {
public:
    /// `text` must outlive it.
    CommandFile(std::string_view text, CommandLog& log) : rest_(text), log_(log) {}

    /// Nothing at the end, or after a faulty directive.
    std::optional<std::string_view> cmdfile_next_line();
    /// The next line without its first character, if that is `kind`.
    std::optional<std::string_view> cmdfile_follow_line(char kind);

    bool faulty() const { return faulty_; }

private:
    std::optional<std::string_view> peek();
    /// Returns the complaint, or null.
    const char* obey(std::string_view directive);

    std::string_view rest_;
    CommandLog& log_;
    std::optional<std::string_view> next_;
    bool transactions_ = true;
    std::optional<bool> condition_;  // the setting of TRANSACTIONS that the current part is for
    bool faulty_ = false;
};

}  // namespace tarv
