#pragma once

#include <string>

namespace tarv {

/// -rl and -ri: one line a label record on standard output. False after the fault was named on standard error.
bool list_label_dump(const std::string& path);
bool list_label_index(const std::string& path, bool verbose);

/// A label text as the listing shows it: a line break as "%", "%" as "%%", and an "x" for each byte that a
/// four-byte character lacks at the end.
std::string escaped_label_text(std::string_view text);

}  // namespace tarv
