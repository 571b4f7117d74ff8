// Writes the include file zuv_vekta, from which the compiler learns the runtime's built-ins and predefined variables,
// or the list of the built-ins for the reader, docs/builtins.md.

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "builtins/all/families.h"
#include "util/strings.h"
#include "vm/objects/predefined.h"

namespace tarv {
namespace {

/// Puts "_" before the name of each parameter, which could otherwise be a keyword or a built-in's name.
std::string with_private_names(std::string_view parameters) {
    constexpr std::string_view kNameCharacters = "abcdefghijklmnopqrstuvwxyz0123456789_.$";
    std::string text;
    int words = 0;  // of the current parameter, without its mode
    while (!parameters.empty()) {
        const size_t length = is_letter(parameters.front()) ? parameters.find_first_not_of(kNameCharacters, 1) : 1;
        const std::string_view piece = parameters.substr(0, length);
        parameters.remove_prefix(piece.size());
        const bool is_mode = words == 0 && (piece == "ref" || piece == "reference" || piece == "const");
        if (piece == ",") words = 0;
        if (is_letter(piece.front()) && !is_mode && ++words == 2) text += '_';
        text += piece;
    }
    return text;
}

std::string declaration_of(const builtin_entry& row) {
    const size_t parameters = row.prototype.find('(');
    return formatted("function global %s%s%s\n", std::string(row.prototype.substr(0, parameters)).c_str(), row.name,
                     with_private_names(row.prototype.substr(parameters)).c_str());
}

std::string declaration_of(const PredefinedVariable& variable) {
    if (variable.flags & sym::STRING) return formatted("global string %s(%u)\n", variable.name, variable.length);
    return formatted("global %s %s\n", variable.flags & sym::DOUBLE ? "double" : "long", variable.name);
}

std::string include_text() {
    std::string text = "| Generated from the runtime's own tables. The compiler reads this before every source.\n";
    for (const BuiltinFamily& family : builtins::all_builtin_families()) {
        text.append("\n| ").append(family.name).append("\n");
        for (const builtin_entry& row : family.rows) {
            if (!row.prototype.empty()) text += declaration_of(row);
        }
    }
    text += "\n| predefined variables\n";
    for (const PredefinedVariable& variable : predefined_variables()) text += declaration_of(variable);
    return text + "\n#include <zuv_stdlib>\n";
}

std::string document_text() {
    std::string text =
        "# The built-ins\n\n"
        "Made from the runtime's own tables: `cmake --build --preset dev --target builtins_document` writes it "
        "anew.\n\n"
        "A result in brackets may be ignored, and parameters in brackets may be left out. A `void` parameter takes a\n"
        "value of any type.\n";
    for (const BuiltinFamily& family : builtins::all_builtin_families()) {
        text +=
            formatted("\n## %c%s\n\n```\n", to_upper(family.name.front()), std::string(family.name.substr(1)).c_str());
        for (const builtin_entry& row : family.rows) {
            if (row.prototype.empty()) continue;
            const size_t parameters = row.prototype.find('(');
            text += formatted("%-10s%s%s\n", std::string(row.prototype.substr(0, parameters)).c_str(), row.name,
                              std::string(row.prototype.substr(parameters)).c_str());
        }
        text += "```\n";
    }
    return text;
}

}  // namespace
}  // namespace tarv

int main(int argc, char** argv) {
    const bool wants_document = argc == 3 && std::string_view(argv[1]) == "-document";
    if (argc == 2 || wants_document) {
        const std::string text = wants_document ? tarv::document_text() : tarv::include_text();
        if (std::ofstream(argv[argc - 1]) << text << std::flush) return EXIT_SUCCESS;
    }
    std::fprintf(stderr, "usage: %s [-document] FILE, which must be writable\n", argv[0]);
    return EXIT_FAILURE;
}
