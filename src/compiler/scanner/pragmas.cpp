#include "compiler/scanner/pragmas.h"

#include <algorithm>

#include "env/files/paths.h"

namespace tarv::compiler {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kVariantPragma = "variant=";

struct SwitchPragma {
    std::string_view text;
    bool Switches::*member;
    bool value;
};

constexpr SwitchPragma kSwitchPragmas[] = {
    {"debug", &Switches::line_records, true},
    {"nodebug", &Switches::line_records, false},
    {"zuv_stdlib", &Switches::standard_library, true},
    {"nozuv_stdlib", &Switches::standard_library, false},
    {"sticky", &Switches::sticky, true},
    {"notransactions", &Switches::transactions, false},
    {"strict_boolean", &Switches::strict_boolean, true},
};

struct UseKind {
    std::string_view word;
    WhereUsedKind kind;
};

constexpr UseKind kUseKinds[] = {
    {"include", WhereUsedKind::kInclude}, {"table", WhereUsedKind::kTable},     {"field", WhereUsedKind::kField},
    {"domain", WhereUsedKind::kDomain},   {"message", WhereUsedKind::kMessage}, {"question", WhereUsedKind::kQuestion},
    {"session", WhereUsedKind::kSession}, {"menu", WhereUsedKind::kMenu},       {"chart", WhereUsedKind::kChart},
    {"dll", WhereUsedKind::kDll},         {"label", WhereUsedKind::kLabel},
};

/// A program script "p...N" takes the include files of its own version N.
char variant_of(std::string_view source_name) {
    const bool has_version = source_name.starts_with('p') && is_digit(source_name.back()) &&
                             al_first_separator(source_name) == std::string_view::npos;
    return has_version ? source_name.back() : '0';
}

/// What follows `word` and its blanks, when `text` starts with it.
std::optional<std::string> text_after(std::string_view word, std::string_view text) {
    if (!text.starts_with(word)) return std::nullopt;
    return std::string(trim_left(text.substr(word.size()), kBlanks));
}

std::string_view take_word(std::string_view& rest) {
    const std::string_view word = rest.substr(0, rest.find_first_of(kBlanks));
    rest = trim_left(rest.substr(word.size()), kBlanks);
    return word;
}

}  // namespace

Pragmas::Pragmas(const CompileOptions& options, Diagnostics& diagnostics, ScannerClient& client)
    : diagnostics_(diagnostics), client_(client), outer_dialects_(1) {
    switches_.variant = variant_of(options.source_name);
    switches_.sql_dialect = default_sql_dialect(options.format);
}

void Pragmas::pp_pragma(std::string_view text) {
    if (set_switch(text)) return;
    if (const auto rest = text_after("used", text)) return record_use(*rest);
    if (const auto rest = text_after("language", text)) return set_language(*rest);
    if (const auto rest = text_after("warning", text)) {
        return diagnostics_.compile_warning(Warning::kPragma, "%s", rest->c_str());
    }
    if (const auto rest = text_after("fatal", text)) diagnostics_.compile_fatal("%s", rest->c_str());
    diagnostics_.compile_error("Unknown #pragma %s", std::string(text).c_str());
}

bool Pragmas::set_switch(std::string_view text) {
    if (text.size() == kVariantPragma.size() + 1 && text.starts_with(kVariantPragma) && is_digit(text.back())) {
        switches_.variant = text.back();
        return true;
    }
    if (text == "warnings" || text == "nowarnings") {
        if (SourceFile* file = diagnostics_.position().file) file->warns = text == "warnings";
        return true;
    }
    const auto pragma = std::ranges::find(kSwitchPragmas, text, &SwitchPragma::text);
    if (pragma == std::end(kSwitchPragmas)) return false;
    if (pragma->member == &Switches::transactions && !switches_.transactions) {
        diagnostics_.compile_error("'#pragma notransactions'  already defined.");
    }
    switches_.*pragma->member = pragma->value;
    return true;
}

void Pragmas::record_use(const std::string& text) {
    std::string_view rest = text;
    const auto use = std::ranges::find(kUseKinds, take_word(rest), &UseKind::word);
    const std::string_view name = trim(take_word(rest), "\"");
    if (use == std::end(kUseKinds) || name.empty()) {
        diagnostics_.compile_error("Unknown #pragma used %s", text.c_str());
    } else if (use->kind == WhereUsedKind::kDll) {
        client_.add_dll_list(name);
    } else {
        client_.add_where_used(name, use->kind);
    }
}

void Pragmas::set_language(const std::string& text) {
    std::string_view rest = text;
    const std::string_view language = take_word(rest);
    const std::string action(take_word(rest));
    if (language != "sql" || rest.size() != 1) {
        return diagnostics_.compile_error("Unknown form of #pragma language %s", text.c_str());
    }
    const char dialect = rest.front();
    if (dialect != '5' && dialect != '6') {
        diagnostics_.compile_error("Unknown or unsupported dialect '%c' in #pragma language %s", dialect, text.c_str());
    } else if (action == "switch") {
        switches_.sql_dialect = dialect;
    } else if (action == "start") {
        outer_dialects_.back().push_back(std::exchange(switches_.sql_dialect, dialect));
    } else if (action == "end") {
        end_dialect(dialect, text);
    } else {
        diagnostics_.compile_error("Unknown keyword '%s' in #pragma language %s", action.c_str(), text.c_str());
    }
}

void Pragmas::end_dialect(char dialect, const std::string& text) {
    if (dialect != switches_.sql_dialect) {
        diagnostics_.compile_error("Dialect '%c' does not match current dialect '%c' in #pragma language %s", dialect,
                                   switches_.sql_dialect, text.c_str());
    }
    std::vector<char>& outer = outer_dialects_.back();
    if (outer.empty()) return diagnostics_.compile_error("End without start in #pragma language %s", text.c_str());
    switches_.sql_dialect = outer.back();
    outer.pop_back();
}

void Pragmas::enter_file() {
    outer_dialects_.emplace_back();
    switches_.line_records = true;
}

void Pragmas::leave_file() {
    for (std::vector<char>& outer = outer_dialects_.back(); !outer.empty(); outer.pop_back()) {
        diagnostics_.compile_error("#pragma sql language error: start '%c' without end", switches_.sql_dialect);
        switches_.sql_dialect = outer.back();
    }
    outer_dialects_.pop_back();
}

}  // namespace tarv::compiler
