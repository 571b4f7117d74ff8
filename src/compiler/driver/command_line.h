#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/options.h"

namespace tarv::compiler {

/// What the arguments of zuv ask for.
struct CompileRequest {
    /// An option that goes to the preprocessor or the symbol table; they count in the order in which they were given.
    struct Directive {
        enum Kind : char { kDefine = 'D', kPragma = 'P', kDll = 'd' };

        Kind kind;
        std::string text;
    };

    CompileOptions options;
    std::optional<object::Release> format;  // -6 or -7
    std::vector<Directive> directives;
    std::string package_combination;
    std::optional<std::string> where_used_file;
    std::optional<std::string> xml_file;
    bool dumps_symbols = false;
    bool uses_shared_memory = true;
    /// Nothing asked for an output: a run that says nothing else says why it wrote nothing.
    std::string missing_object_note;
};

/// Returns an exit status when the run ends here. `request.options.can_trace` must have been set.
std::optional<int> read_command_line(std::span<char* const> arguments, CompileRequest& request);

/// Writes the usage text on standard error, and returns the exit status of a wrong use.
int zuv_usage(std::string_view program);

void print_zuv_usage(std::FILE* stream, std::string_view program);

}  // namespace tarv::compiler
