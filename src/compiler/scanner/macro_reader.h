#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compiler/diagnostics.h"
#include "compiler/scanner/macros.h"
#include "compiler/scanner/source_input.h"

namespace tarv::compiler {

/// Reads the parts of a macro's definition or call from the input.
class MacroReader {
public:
    MacroReader(Diagnostics& diagnostics, SourceInput& input) : diagnostics_(diagnostics), input_(input) {}

    /// The name behind "#define" or "#undef"; nothing when the line ends first.
    std::optional<std::string> read_name();

    /// The parameters, if any, and the body, up to the newline that ends the definition.
    Macro read_definition(const std::string& name);

    /// The items of a list whose "(" has been taken, without blanks at their ends. It may run over several lines.
    std::vector<std::string> pp_read_arguments(const std::string& macro);
    /// Whether the end of the input, rather than its ")", ended the last list.
    bool list_ended_by_input() const { return list_ended_by_input_; }

private:
    std::string read_body(bool is_limited);
    bool skip_to_body_line(bool in_string, std::string& body);
    /// Returns the "," or ")" that ended the item, or 0 when the input did.
    char read_item(const std::string& macro, int number, size_t room, std::string& item);

    Diagnostics& diagnostics_;
    SourceInput& input_;
    bool list_ended_by_input_ = false;
};

}  // namespace tarv::compiler
