#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/strings.h"

namespace tarv::compiler {

/// What tells the macros of one name apart.
struct MacroSignature {
    /// Also the `max_arguments` of a macro whose last parameter is "...".
    static constexpr size_t kMaxArguments = 255;

    bool has_parentheses = false;
    size_t min_arguments = 0;
    size_t max_arguments = 0;

    static MacroSignature of(std::span<const std::string> parameters);

    bool operator==(const MacroSignature&) const = default;
};

struct Macro {
    /// Literal text, and then an argument if `parameter` is one.
    struct Piece {
        static constexpr size_t kNoParameter = SIZE_MAX;

        std::string text;
        size_t parameter = kNoParameter;

        bool operator==(const Piece&) const = default;
    };

    static Macro constant(std::string name, std::string body);
    /// Cuts the body at the names of the parameters, inside strings too, and drops every "##".
    static Macro with_parameters(std::string name, std::vector<std::string> parameters, std::string_view body);

    /// The body with the arguments filled in; "..." takes all from its position on. Nothing when that is longer than
    /// `max_size`.
    std::optional<std::string> expansion(std::span<const std::string> arguments, size_t max_size) const;

    /// Of a macro without parentheses.
    const std::string& text() const { return body.front().text; }

    std::string name;
    MacroSignature signature;
    std::vector<std::string> parameters;
    std::vector<Piece> body;
    bool hidden = false;  // defined in a system include
};

/// The macros of a compilation. One name can have a macro without parentheses and one for each number of arguments.
/// Pointers into the table last until it is changed.
class MacroTable {
public:
    bool contains(std::string_view name) const { return macros_.contains(name); }
    /// Whether some macro of this name has parentheses.
    bool takes_arguments(std::string_view name) const;

    /// The macro that would have to give way to one of this signature, or that a call with exactly that many arguments
    /// means.
    const Macro* find(std::string_view name, bool has_parentheses, size_t max_arguments) const;

    /// Returns true when it took the place of a different one.
    bool define(Macro macro);
    /// Returns false when there is no such macro.
    bool undefine(std::string_view name, const MacroSignature& signature);

private:
    StringMap<std::vector<Macro>> macros_;
};

}  // namespace tarv::compiler
