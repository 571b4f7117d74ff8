#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <span>
#include <string_view>

namespace tarv {

/// Writes a program's usage text on the stream that it is given.
using UsagePrinter = std::function<void(std::FILE*)>;

/// When the first argument after the program's name is "--help", writes the usage on standard output and ends the
/// program with status 0. Every program answers "--help" so: through this, or through an option reader given its usage.
void answer_help(std::span<char* const> arguments, const UsagePrinter& usage);

/// A command line of single-letter options, as in `-dw -l name -Ifile`, and how far it has been read.
struct ShortOptions {
    std::span<char* const> arguments;  // beginning with the program's name
    std::string_view letters;          // a ':' follows each one that takes a value
    bool report_errors = true;         // on standard error
    UsagePrinter usage;                // when set, "--help" is answered with it

    size_t index = 1;        // of the next argument; a caller may advance it
    size_t offset = 1;       // of the next letter in that argument
    char letter = 0;         // the last one read, even if it was wrong
    std::string_view value;  // of the last option that took one
};

inline constexpr int kEndOfOptions = -1;
inline constexpr int kBadOption = '?';

/// The next option's letter. `kBadOption` for an unknown one or a missing value; `kEndOfOptions` at an argument that
/// is no option, and after "--".
int al_getopt(ShortOptions& options);

}  // namespace tarv
