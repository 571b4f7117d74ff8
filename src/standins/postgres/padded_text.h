#pragma once

// Text that compares as if both sides were padded with blanks.
//
// PostgreSQL's bpchar drops trailing blanks instead, which puts "a" before "a\t" and a blank key before a range's
// lowest bound; and it cannot hold a NUL. So a stored text carries an end mark in front of its padding. That mark
// sorts above the control characters and below the blank, by bytes and by the Unicode collation alike. Blanks that
// lead up to a control character become a mark that sorts just below it, and the few codes that the marks use, or
// that cannot be stored, are escaped in order.

#include <optional>
#include <string>
#include <string_view>

namespace tarv::postgres {

/// Both work on UTF-8.
std::string to_stored_text(std::string_view plain);
std::string from_stored_text(std::string_view stored);
/// Into `stored` and `plain`, whose room is used again.
void to_stored_text(std::string_view plain, std::string& stored);
void from_stored_text(std::string_view stored, std::string& plain);
/// The plain text of a stored one that is ASCII without control characters, as nearly every text is, up to its
/// padding, or whole where it has no end mark; nothing for any other, which `from_stored_text` reads.
std::optional<std::string_view> plain_ascii_text(std::string_view stored);
/// The length of the run of ASCII characters from the blank up that `text` begins with, measured eight bytes at a
/// time.
size_t printable_ascii_run(std::string_view text);

/// Statements that define the same two in a schema, as stored(text) and plain(bpchar).
std::string padded_text_functions(const std::string& schema);

}  // namespace tarv::postgres
