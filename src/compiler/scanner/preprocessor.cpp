#include "compiler/scanner/preprocessor.h"

#include <algorithm>

namespace tarv::compiler {
namespace {

constexpr size_t kMaxExpansion = 163839;
constexpr const char* kBuiltinsInclude = "zuv_vekta";
constexpr std::string_view kStandardLibrary = "zuv_stdlib";

/// How sources defined booleans before the language had them.
struct BooleanMacro {
    std::string_view name;
    std::string_view body;
};

constexpr BooleanMacro kBooleanMacros[] = {{"boolean", "long"}, {"true", "1"}, {"false", "0"}};

}  // namespace

Preprocessor::Preprocessor(const CompileOptions& options, Diagnostics& diagnostics, SourceProvider& files,
                           ScannerClient& client, std::FILE* trace_out)
    : options_(options),
      diagnostics_(diagnostics),
      files_(files),
      client_(client),
      pragmas_(options, diagnostics, client),
      input_(diagnostics, pragmas_),
      trace_(options, diagnostics, input_, trace_out),
      reader_(diagnostics, input_),
      conditionals_(diagnostics, input_, macros_, trace_) {}

// The first "=" splits the text, and only the name goes through fold_case: "N=a=B" has the body
// "a=B", "N" alone gets "1", and "N=" gets an empty body.
void Preprocessor::pp_define_option(std::string_view text) {
    client_.ident_add_text("@(#)-D" + std::string(text));
    const size_t equals = text.find('=');
    std::string name(text.substr(0, equals));
    std::ranges::transform(name, name.begin(), fold_case);
    enter_macro(Macro::constant(name, std::string(equals == std::string_view::npos ? "1" : text.substr(equals + 1))));
}

void Preprocessor::open_builtins() {
    const std::string path = files_.open_include_file(kBuiltinsInclude);
    diagnostics_.position() = {&diagnostics_.source_file(path), 0};
    input_.push_file(files_.src_read_file(path, switches().variant), true);
}

void Preprocessor::src_open_main(const std::string& name) {
    diagnostics_.position() = {&diagnostics_.source_file(name), 0};
    input_.push_file(files_.src_read_file(name, switches().variant), false);
}

void Preprocessor::set_next_line(std::string_view path, uint32_t number, bool line_records) {
    diagnostics_.position() = {&diagnostics_.source_file(path), static_cast<uint16_t>(number - 1)};
    pragmas_.switches().line_records = line_records;
}

bool Preprocessor::run_directive(std::string_view word) {
    if (word == "define") {
        pp_define();
    } else if (word == "undef") {
        pp_undef();
    } else if (word == "include") {
        pp_include();
    } else if (word == "pragma") {
        pp_pragma(input_.read_directive_text());
    } else if (const auto directive = Conditionals::directive_of(word)) {
        conditionals_.pp_if_directive(*directive);
    } else {
        return false;
    }
    return true;
}

// Without a "(" after it, the name is looked up as a constant, even if it also has forms with
// arguments. The "(" may lie past the end of the expansion that gave the name, so finished
// expansions are left until it is reached.
void Preprocessor::pp_expand_macro(const std::string& name, bool may_hide) {
    const bool has_parentheses = macros_.takes_arguments(name) && input_.before_parenthesis();
    std::vector<std::string> arguments;
    if (has_parentheses) {
        while (input_.lex_skip_blanks() != '(') input_.leave_finished_expansions();
        input_.take();
        arguments = reader_.pp_read_arguments(name);
        // A list that the end of the input ends takes the finished expansions before it off the stack, so a macro
        // whose expansion calls it in that way again would never reach the stack's limit.
        calls_ended_by_input_ = reader_.list_ended_by_input() ? calls_ended_by_input_ + 1 : 0;
        if (calls_ended_by_input_ > SourceInput::kMaxNesting) {
            diagnostics_.set_macro(name);
            diagnostics_.compile_fatal("Macro recursion / Preprocessor stack overflow");
        }
    }
    const Macro& macro = called_macro(name, has_parentheses, arguments.size());
    std::optional<std::string> expansion = macro.expansion(arguments, kMaxExpansion);
    if (!expansion) diagnostics_.compile_fatal("Macro '%s': too large.", name.c_str());

    const bool hides = may_hide && macro.hidden;
    if (hides) trace_.call(macro, arguments);
    input_.push_expansion(name, std::move(*expansion), hides);
}

// An exact match on the count wins; only then is the open-ended form tried, which is found under
// kMaxArguments. If that form needs two arguments before the ellipsis, a call with one is fatal.
// The code relies on compile_fatal not returning, since open_ended is dereferenced right after its
// null check.
const Macro& Preprocessor::called_macro(const std::string& name, bool has_parentheses, size_t argument_count) {
    if (const Macro* exact = macros_.find(name, has_parentheses, argument_count)) return *exact;
    const Macro* open_ended = has_parentheses ? macros_.find(name, true, MacroSignature::kMaxArguments) : nullptr;
    if (!open_ended) diagnostics_.compile_fatal("Macro '%s': Illegal number of arguments.", name.c_str());
    if (open_ended->signature.min_arguments > argument_count) {
        diagnostics_.compile_fatal("Macro '%s': Illegal number of arguments before ellipsis ( ,...).", name.c_str());
    }
    return *open_ended;
}

void Preprocessor::pp_define() {
    const auto name = reader_.read_name();
    if (!name) return diagnostics_.compile_error("#define: Missing macro name.");
    Macro macro = reader_.read_definition(*name);
    // The place of the definition decides this: a macro from a system include is hidden, and its
    // calls can then be traced unexpanded.
    macro.hidden = input_.hidden();
    trace_.definition(macro);
    enter_macro(std::move(macro));
}

void Preprocessor::pp_undef() {
    const auto name = reader_.read_name();
    if (!name) return diagnostics_.compile_error("#undef: Missing macro name.");
    MacroSignature signature;
    std::string list;
    if (input_.skip('(')) {
        const std::vector<std::string> parameters = reader_.pp_read_arguments(*name);
        signature = MacroSignature::of(parameters);
        list = "(" + join(parameters, ",") + ")";
    }
    if (!macros_.undefine(*name, signature)) {
        diagnostics_.compile_error("#undef: Macro '%s%s' not defined.", name->c_str(), list.c_str());
    }
}

void Preprocessor::enter_macro(Macro macro) {
    // Objects of release 6.1 skip the check, so "boolean" can be defined there like another name.
    // The name is copied because the macro is moved away before the warning needs it.
    if (options_.format != object::Release::k61 && !pp_check_boolean_macro(macro)) return;
    const std::string name = macro.name;
    if (macros_.define(std::move(macro))) {
        diagnostics_.compile_warning(Warning::kMacroRedefined, "Macro '%s' redefined.", name.c_str());
    }
}

/// Returns whether the macro is to be entered.
bool Preprocessor::pp_check_boolean_macro(const Macro& macro) {
    const char* name = macro.name.c_str();
    if (macro.name == "bool") {
        diagnostics_.compile_warning(Warning::kBooleanMacro,
                                     "Possible incorrect macro '%s', do you mean boolean (future keyword)?", name);
    }
    const auto usual = std::ranges::find(kBooleanMacros, macro.name, &BooleanMacro::name);
    if (usual == std::end(kBooleanMacros)) return true;
    if (macro.signature.has_parentheses) {
        return tolerates_illegal_body(formatted("Macro '%s' has illegal body (future keyword)", name));
    }

    std::string body = macro.text();
    // One trailing blank is forgiven, then the body must match exactly: "long " passes for
    // boolean, "int" does not.
    if (body.ends_with(' ') || body.ends_with('\t')) body.pop_back();
    if (body != usual->body) {
        return tolerates_illegal_body(
            formatted("Macro '%s' has illegal body: %s (future keyword)", name, body.c_str()));
    }
    diagnostics_.compile_warning(
        Warning::kBooleanMacro,
        "Simulating built in Boolean data type. Skipping illegal macro '%s' (%s), future keyword", name, body.c_str());
    // The macro stays out of the table, so this definition does not hide the keyword from the
    // scanner, which looks for macros first.
    return false;
}

// The result is the caller's answer: under strict_boolean the macro is an error and is dropped,
// otherwise it is a warning and the macro is entered with its own body.
bool Preprocessor::tolerates_illegal_body(const std::string& message) {
    if (switches().strict_boolean) {
        diagnostics_.compile_error("%s", message.c_str());
        return false;
    }
    diagnostics_.compile_warning(Warning::kIllegalBooleanMacro, "%s", message.c_str());
    return true;
}

void Preprocessor::pp_include() {
    switch (input_.lex_skip_blanks()) {
        case '<':
            if (const auto name = read_include_name('>')) include_system_file(*name);
            break;
        case '"':
            if (const auto name = read_include_name('"')) {
                client_.add_where_used(*name, WhereUsedKind::kInclude);
                // The name goes in before the file is read, so a file that includes itself is not
                // pushed again. Both forms of #include share the set, so "a" after <a> adds only
                // the where-used entry.
                if (included_.insert(*name).second) {
                    input_.push_file(files_.src_read_file(*name, switches().variant), false);
                }
            }
            break;
        case '(':
            diagnostics_.compile_error("#include (file) not expected, use \"file\" or <file>");
            while (!input_.at_line_end() && input_.take() != ')') {
            }
            break;
        default: diagnostics_.compile_error("#include: Filename not specified");
    }
}

// The caller has only looked at the opening mark, so it is taken here. Nothing between the marks
// gives an empty name, not a failure.
std::optional<std::string> Preprocessor::read_include_name(char closing) {
    input_.take();
    std::string name;
    while (!input_.skip(closing)) {
        if (input_.skip_continuation()) {
            if (closing != '"') name += ' ';
        } else if (input_.at_line_end()) {
            diagnostics_.compile_error("#include: Missing '%c'", closing);
            return std::nullopt;
        } else {
            input_.collect(name);
        }
    }
    return name;
}

void Preprocessor::include_system_file(const std::string& name) {
    // This must come before the insert: a library that is switched off is not marked as included,
    // so a later #include can still bring it in once the switch is on.
    if (name == kStandardLibrary && !switches().standard_library) {
        return diagnostics_.compile_warning(Warning::kNoStandardLibrary, "System library <zuv_stdlib> NOT included !.");
    }
    if (!included_.insert(name).second) return;
    trace_.system_include(name);
    input_.push_file(files_.src_read_file(files_.open_include_file(name), switches().variant), true);
}

}  // namespace tarv::compiler
