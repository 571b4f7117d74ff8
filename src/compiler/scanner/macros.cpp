#include "compiler/scanner/macros.h"

#include <algorithm>

#include "compiler/scanner/characters.h"

namespace tarv::compiler {
namespace {

constexpr std::string_view kEllipsis = "...";
constexpr std::string_view kPaste = "##";
constexpr size_t kMaxParameterName = 29;

size_t word_length(std::string_view text) {
    size_t length = 0;
    while (length < text.size() && is_name_part(text[length]))
        length += is_tss_lead(text[length]) ? kTssMultibyteSize : 1;
    return std::min(length, text.size());
}

auto with_signature(bool has_parentheses, size_t max_arguments) {
    return [=](const Macro& macro) {
        return macro.signature.has_parentheses == has_parentheses && macro.signature.max_arguments == max_arguments;
    };
}

}  // namespace

MacroSignature MacroSignature::of(std::span<const std::string> parameters) {
    const size_t count = parameters.size();
    if (count > 0 && parameters.back() == kEllipsis) return {true, count - 1, kMaxArguments};
    return {true, count, count};
}

Macro Macro::constant(std::string name, std::string body) {
    Macro macro;
    macro.name = std::move(name);
    macro.body.push_back({std::move(body)});
    return macro;
}

Macro Macro::with_parameters(std::string name, std::vector<std::string> parameters, std::string_view body) {
    Macro macro{std::move(name), MacroSignature::of(parameters), std::move(parameters), {Piece()}};
    while (!body.empty()) {
        if (body.starts_with(kPaste)) {
            body.remove_prefix(kPaste.size());
            continue;
        }
        const size_t length = word_length(body);
        const std::string_view part = body.substr(0, std::max<size_t>(length, 1));
        const auto parameter = std::ranges::find(macro.parameters, part);
        // Inside quoted texts of the body too, on purpose: sources that build texts of a macro's arguments rely on it.
        if (length > 0 && length <= kMaxParameterName && parameter != macro.parameters.end()) {
            macro.body.back().parameter = parameter - macro.parameters.begin();
            macro.body.emplace_back();
        } else {
            macro.body.back().text += part;
        }
        body.remove_prefix(part.size());
    }
    return macro;
}

std::optional<std::string> Macro::expansion(std::span<const std::string> arguments, size_t max_size) const {
    std::string result;
    for (const Piece& piece : body) {
        result += piece.text;
        if (piece.parameter < arguments.size()) {
            const bool takes_rest = parameters[piece.parameter] == kEllipsis;
            result += takes_rest ? join(arguments.subspan(piece.parameter), ",") : arguments[piece.parameter];
        }
        if (result.size() > max_size) return std::nullopt;
    }
    return result;
}

bool MacroTable::takes_arguments(std::string_view name) const {
    const auto named = macros_.find(name);
    return named != macros_.end() &&
           std::ranges::any_of(named->second, [](const Macro& macro) { return macro.signature.has_parentheses; });
}

const Macro* MacroTable::find(std::string_view name, bool has_parentheses, size_t max_arguments) const {
    const auto named = macros_.find(name);
    if (named == macros_.end()) return nullptr;
    const auto found = std::ranges::find_if(named->second, with_signature(has_parentheses, max_arguments));
    return found == named->second.end() ? nullptr : &*found;
}

bool MacroTable::define(Macro macro) {
    std::vector<Macro>& overloads = macros_[macro.name];
    const MacroSignature& signature = macro.signature;
    const auto old =
        std::ranges::find_if(overloads, with_signature(signature.has_parentheses, signature.max_arguments));
    if (old == overloads.end()) {
        overloads.push_back(std::move(macro));
        return false;
    }
    if (old->signature == signature && old->body == macro.body) return false;
    *old = std::move(macro);
    return true;
}

bool MacroTable::undefine(std::string_view name, const MacroSignature& signature) {
    const auto named = macros_.find(name);
    if (named == macros_.end()) return false;
    const size_t removed =
        std::erase_if(named->second, [&](const Macro& macro) { return macro.signature == signature; });
    if (named->second.empty()) macros_.erase(named);
    return removed > 0;
}

}  // namespace tarv::compiler
