#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a batch line is cut into the words of a command line, and how it is shown with its secrets hidden.

namespace tarv::dba {

/// What a batch line and its words may hold at most.
constexpr size_t kLongestBatchLine = 1023;
constexpr size_t kLongestBatchWord = 63;
constexpr size_t kMostBatchWords = 62;

/// Leading blanks are skipped; a word ends at a blank, at a byte 0x01 (which takes the character after it along) or at
/// the end; two blanks make an empty word. Nothing when the line or a word is longer than allowed, or has too many.
std::optional<std::vector<std::string_view>> batch_words(std::string_view line);

/// The text that stands for a secret in the trace log.
constexpr std::string_view kHidden = "<<HIDDEN>>";

/// The line as the trace log shows it: the values of -p, -P, -o and -i hidden, and those of the -O list.
std::string hidden_batch_line(std::string_view line);

/// "NAME=VALUE,..." with each value hidden.
std::string hidden_env_list(std::string_view list);

/// The pieces of an environment list "NAME=VALUE,...", up to its end or to its first empty piece.
std::vector<std::string_view> env_list_pieces(std::string_view list);

/// A line of the users file (`user:dbms user:password:group`) or of the groups file (`group:password`), its password
/// hidden. `password_field` is 2 or 1.
std::string hidden_info_line(std::string_view line, size_t password_field);

}  // namespace tarv::dba
