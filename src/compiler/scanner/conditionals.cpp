#include "compiler/scanner/conditionals.h"

#include <algorithm>
#include <cstdlib>

#include "expr/diagnostics.h"
#include "expr/evaluate.h"
#include "expr/expression.h"

namespace tarv::compiler {
namespace {

using Directive = Conditionals::Directive;

constexpr std::string_view kDirectiveWords[] = {"if", "ifdef", "ifndef", "elif", "else", "endif"};

const char* word_of(Directive directive) {
    return kDirectiveWords[static_cast<size_t>(directive)].data();
}

/// Collects what the evaluator reports while it lives. An error can end the compilation, which must not happen in the
/// middle of an evaluation.
class EvaluatorErrors {
public:
    EvaluatorErrors()
        : previous_(yy_set_log_hook([](std::string_view text) { collected().emplace_back(trim(text)); })) {}
    EvaluatorErrors(const EvaluatorErrors&) = delete;
    EvaluatorErrors& operator=(const EvaluatorErrors&) = delete;
    ~EvaluatorErrors() { yy_set_log_hook(previous_); }

    std::vector<std::string> take() { return std::exchange(collected(), {}); }

private:
    static std::vector<std::string>& collected() {
        thread_local std::vector<std::string> messages;
        return messages;
    }

    ExprLogHook previous_;
};

ExprValue pp_if_macro_value(const MacroTable& macros, std::string_view name) {
    const Macro* macro = macros.find(name, false, 0);
    if (!macro) return 0;
    const auto number = static_cast<int32_t>(
        std::clamp<long long>(std::strtoll(macro->text().c_str(), nullptr, 10), INT32_MIN, INT32_MAX));
    if (number != 0 || macro->text() == "0") return number;
    return std::string_view(macro->text());
}

void pp_if_no_assign(const ExprName&, const ExprValue&) {
    yy_log("Assingment not possible in #if");
}

}  // namespace

std::optional<Directive> Conditionals::directive_of(std::string_view word) {
    const auto found = std::ranges::find(kDirectiveWords, word);
    if (found == std::end(kDirectiveWords)) return std::nullopt;
    return static_cast<Directive>(found - std::begin(kDirectiveWords));
}

void Conditionals::pp_if_directive(Directive directive) {
    carry_out(directive);
    if (active()) return;
    while (!active()) {
        if (const auto next = pp_skip_block()) {
            carry_out(*next);
        } else {
            report_open();
        }
    }
    trace_.lex_trace_marker();
}

void Conditionals::report_open() {
    for (; !levels_.empty(); levels_.pop_back()) {
        diagnostics_.compile_error("missing #endif on #if.. at line %d", levels_.back().line);
    }
}

void Conditionals::carry_out(Directive directive) {
    const std::string condition = input_.read_directive_text();
    const char* word = word_of(directive);
    if (directive <= Directive::kElif && condition.empty()) {
        diagnostics_.compile_error("#%s: Missing argument after '#%s'", word, word);
    }
    if (directive < Directive::kElif) return open_level(directive, condition);
    if (levels_.empty()) return diagnostics_.compile_error("#%s: Not in conditional #if.. block", word);

    Level& level = levels_.back();
    if (directive == Directive::kElif) {
        enter_elif(condition);
    } else if (directive == Directive::kElse) {
        level.in_else = true;
        level.active = level.enclosing_active && !level.taken;
    } else {
        levels_.pop_back();
    }
}

void Conditionals::open_level(Directive directive, const std::string& condition) {
    const bool holds = active() && evaluate(directive, condition);
    levels_.push_back({active(), holds, holds, false, diagnostics_.position().line});
    if (levels_.size() > kMaxNesting) diagnostics_.compile_fatal("Nesting of conditional #if.. too deep");
}

void Conditionals::enter_elif(const std::string& condition) {
    Level& level = levels_.back();
    if (level.in_else) return diagnostics_.compile_error("#elif: Not allowed in #else block");
    level.active = level.enclosing_active && !level.taken && evaluate(Directive::kElif, condition);
    level.taken = level.taken || level.active;
}

bool Conditionals::evaluate(Directive directive, const std::string& condition) {
    const bool asks_existence = directive == Directive::kIfdef || directive == Directive::kIfndef;
    const ReferenceHookScope names([&](const ExprName& name) {
        return asks_existence ? ExprValue(macros_.contains(name.name) ? 1 : 0) : pp_if_macro_value(macros_, name.name);
    });
    yy_set_hooks(pp_if_no_assign, {}, {}, {});

    EvaluatorErrors errors;
    const bool holds = yy_eval_long(Expression(condition).get()) != 0;
    for (const std::string& error : errors.take()) diagnostics_.compile_error("%s", error.c_str());
    return holds != (directive == Directive::kIfndef);
}

std::optional<Directive> Conditionals::pp_skip_block() {
    for (skip_line(); input_.peek() == '\n'; skip_line()) {
        input_.end_line();
        input_.lex_skip_blanks();
        if (!input_.skip('#')) continue;
        std::string word;
        input_.read_word(word);
        if (const auto directive = directive_of(word)) return directive;
    }
    return std::nullopt;
}

void Conditionals::skip_line() {
    do {
        const std::string line = input_.read_physical_line();
        if (const size_t comment = line.find(kCommentMark); comment != std::string::npos) {
            trace_.comment(std::string_view(line).substr(comment));
        }
    } while (input_.skip_continuation());
}

}  // namespace tarv::compiler
