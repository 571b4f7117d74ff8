// Reading and replacing a definition file of the application service manager as one text. Both answer 0, or -1
// with the reason in `message`.
#pragma once

#include <string>
#include <string_view>

namespace tarv {

/// The whole file; `text` is untouched on failure.
int asm_read_definition_file(std::string_view path, std::string& text, std::string& message);
/// Keeps an existing file under its name with "-" appended, with its permission bits, then writes `text` as the
/// whole file.
int asm_write_definition_file(std::string_view path, std::string_view text, std::string& message);

}  // namespace tarv
