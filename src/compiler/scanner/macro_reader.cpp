#include "compiler/scanner/macro_reader.h"

#include <algorithm>

namespace tarv::compiler {
namespace {

constexpr size_t kMaxArgumentText = 8190;  // of all arguments together
constexpr size_t kMaxPieceSize = 8191;

}  // namespace

std::optional<std::string> MacroReader::read_name() {
    input_.lex_skip_blanks();
    if (input_.at_line_end()) return std::nullopt;
    std::string name;
    if (!is_name_part(input_.peek())) name += input_.take();
    input_.read_word(name);
    // A name may end in "$", as the names of string functions do.
    if (input_.skip('$')) name += '$';
    return name;
}

Macro MacroReader::read_definition(const std::string& name) {
    if (!input_.skip('(')) return Macro::constant(name, std::string(trim_left(read_body(true), " \t\v\f")));

    std::vector<std::string> parameters = pp_read_arguments(name);
    for (size_t index = 0; index + 1 < parameters.size(); ++index) {
        if (parameters[index] != "...") continue;
        diagnostics_.compile_error("Marco '%s': ellipsis '...' should be the last argument.", name.c_str());
    }
    input_.lex_skip_blanks();
    Macro macro = Macro::with_parameters(name, std::move(parameters), read_body(false));
    if (std::ranges::any_of(macro.body, [](const Macro::Piece& piece) { return piece.text.size() > kMaxPieceSize; })) {
        diagnostics_.compile_fatal("Macro '%s': too large.", name.c_str());
    }
    return macro;
}

std::string MacroReader::read_body(bool is_limited) {
    std::string body;
    bool in_string = false;
    while (!input_.at_line_end() || skip_to_body_line(in_string, body)) {
        if (input_.at_line_end()) continue;
        if (input_.peek() == kCommentMark && !in_string) {
            input_.read_physical_line();
            continue;
        }
        if (input_.peek() == '"') in_string = !in_string;
        if (!input_.take_character(body)) diagnostics_.compile_error("Corrupted multibyte character detected");
        if (is_limited) input_.check_size(body);
    }
    return body;
}

/// A body goes on over continuation lines, and over lines that are only a comment.
bool MacroReader::skip_to_body_line(bool in_string, std::string& body) {
    if (input_.skip_continuation()) {
        if (!in_string) body += ' ';
        return true;
    }
    if (in_string || !input_.before_line_with(kCommentMark)) return false;
    input_.continue_line();
    return true;
}

std::vector<std::string> MacroReader::pp_read_arguments(const std::string& macro) {
    std::vector<std::string> items;
    size_t room = kMaxArgumentText;
    list_ended_by_input_ = false;
    for (char end = ','; end == ',';) {
        std::string item;
        end = read_item(macro, items.size() + 1, room, item);
        list_ended_by_input_ = end == '\0';
        if (list_ended_by_input_) break;
        if (items.size() == MacroSignature::kMaxArguments) {
            diagnostics_.compile_fatal("Maximum number of macro arguments (%zu) exceeded", items.size());
        }
        room -= item.size();
        items.emplace_back(trim(item, " \t"));
    }
    if (items.size() == 1 && items.front().empty()) items.clear();
    return items;
}

char MacroReader::read_item(const std::string& macro, int number, size_t room, std::string& item) {
    bool in_string = false;
    for (int depth = 0; item.size() <= room;) {
        input_.leave_finished_expansions();
        const char next = input_.peek();
        if (next == '\0') return next;
        if (next == '\n') {
            if (in_string)
                diagnostics_.compile_fatal("Macro '%s': New-line in string argument %d", macro.c_str(), number);
            input_.end_line();
            item += ' ';
            continue;
        }
        if (next == '"') in_string = !in_string;
        if (!in_string) {
            if (depth == 0 && (next == ',' || next == ')')) return input_.take();
            depth += (next == '(') - (next == ')');
        }
        if (next == kCommentMark && !in_string) {
            input_.read_physical_line();
        } else if (!input_.take_character(item)) {
            diagnostics_.compile_error("Corrupted multibyte character detected in macro argument");
            return '\0';
        }
    }
    diagnostics_.compile_fatal("Macro '%s': Argument %d too large", macro.c_str(), number);
}

}  // namespace tarv::compiler
