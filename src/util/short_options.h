#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tarv {

/// A command line of single-letter options, as in `-dw -l name -Ifile`, and how far it has been read.
struct ShortOptions {
    std::span<char* const> arguments;  // beginning with the program's name
    std::string_view letters;          // a ':' follows each one that takes a value
    bool report_errors = true;         // on standard error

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
