// Writes form files of kinds 0, 2, 3 and 4 and menu files from a readable description, for the tests: no form
// generator exists here. It shares no code with the runtime's readers, so that each judges the other. README.md
// describes the description.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace tarv::test {

struct FormgenError {
    int line;
    std::string text;
};

/// The bytes of the file that `description` describes, or what is wrong with it.
std::variant<std::string, FormgenError> formgen_write(std::string_view description);

}  // namespace tarv::test
