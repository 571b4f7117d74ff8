// Writes the include file zuv_vekta, from which the compiler learns the runtime's built-ins and predefined variables,
// the list of the built-ins for the reader, docs/builtins.md, or the names of those that it does not describe.

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "builtins/all/families.h"
#include "debug/profiler/profile_builtins.h"
#include "debug/remote/debugger_builtins.h"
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

/// As the runtime registers them.
std::vector<BuiltinFamily> runtime_families() {
    std::vector<BuiltinFamily> families;
    for (const BuiltinFamily& family : builtins::all_builtin_families()) families.push_back(family);
    families.push_back(profiler::profile_builtins());
    families.push_back(debugger::debugger_builtins());
    return families;
}

std::string include_text() {
    std::string text = "| Generated from the runtime's own tables. The compiler reads this before every source.\n";
    for (const BuiltinFamily& family : runtime_families()) {
        text.append("\n| ").append(family.name).append("\n");
        for (const builtin_entry& row : family.rows) {
            if (!row.prototype.empty()) text += declaration_of(row);
        }
    }
    text += "\n| predefined variables\n";
    for (const PredefinedVariable& variable : predefined_variables()) text += declaration_of(variable);
    return text + "\n#include <zuv_stdlib>\n";
}

/// The row's own description, or for an alias without one that of the first row of its function.
std::string description_of(const BuiltinFamily& family, const builtin_entry& row) {
    if (!row.description.empty()) return std::string(row.description);
    for (const builtin_entry& first : family.rows) {
        if (first.function != row.function) continue;
        if (&first != &row && !first.description.empty()) return formatted("As `%s`.", first.name);
        break;
    }
    return {};
}

std::string document_text() {
    std::string text =
        "# The built-ins\n\n"
        "Made from the runtime's own tables, where each built-in's row carries its description: `cmake --build "
        "build/dev "
        "--target builtins_document` writes it "
        "anew.\n\n"
        "A result in brackets may be ignored, and parameters in brackets may be left out. A `void` parameter takes a\n"
        "value of any type.\n";
    for (const BuiltinFamily& family : runtime_families()) {
        text += formatted("\n## %c%s\n\n", to_upper(family.name.front()), std::string(family.name.substr(1)).c_str());
        for (const builtin_entry& row : family.rows) {
            if (row.prototype.empty()) continue;
            const size_t parameters = row.prototype.find('(');
            const std::string_view result = trim(row.prototype.substr(0, parameters));
            text += formatted("- `%s %s%s`", std::string(result).c_str(), row.name,
                              std::string(row.prototype.substr(parameters)).c_str());
            const std::string description = description_of(family, row);
            text += description.empty() ? "\n" : ": " + description + "\n";
        }
    }
    return text;
}

/// The built-ins that programs can name and the reader learns nothing of, one a line.
std::string undescribed_text() {
    std::string text;
    for (const BuiltinFamily& family : runtime_families()) {
        for (const builtin_entry& row : family.rows) {
            if (!row.prototype.empty() && description_of(family, row).empty()) text += formatted("%s\n", row.name);
        }
    }
    return text;
}

}  // namespace
}  // namespace tarv

int main(int argc, char** argv) {
    const std::string_view mode = argc == 3 ? argv[1] : "";
    if (argc == 2 || mode == "-document" || mode == "-undescribed") {
        const std::string text = mode == "-document"      ? tarv::document_text()
                                 : mode == "-undescribed" ? tarv::undescribed_text()
                                                          : tarv::include_text();
        if (std::ofstream(argv[argc - 1]) << text << std::flush) return EXIT_SUCCESS;
    }
    std::fprintf(stderr, "usage: %s [-document | -undescribed] FILE, which must be writable\n", argv[0]);
    return EXIT_FAILURE;
}
