#include "builtins/libraries/call_text.h"

#include <algorithm>

#include "text/encoding.h"
#include "vm/objects/instance.h"
#include "vm/stack_traces.h"
#include "vm/values/access.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

using enum ExprTokenKind;

constexpr size_t kMaxArgumentText = 131070;

/// Each step answers whether the list can still be right.
class ArgumentParser {
public:
    explicit ArgumentParser(const ExprToken* tokens) : next_(tokens) {}

    ArgumentList parse() && {
        if (!accept(kOpenParenthesis)) fail("'(' not expected.");
        while (!list_.error && !at_end("Superfluous tokens.") && argument()) {
            if (at_end("')' not expected, expected ','")) break;
            if (!accept(kComma)) fail("Unexpected token, expected ','");
        }
        return std::move(list_);
    }

private:
    /// The closing parenthesis may be missing.
    bool at_end(const char* if_more_follows) {
        if (!accept(kCloseParenthesis)) return next_->kind == kEnd;
        if (next_->kind != kEnd) fail(if_more_follows);
        return true;
    }

    bool argument() {
        bool negative = false;
        // On purpose, a second minus does not turn the sign back, and one before a string or a name is dropped.
        while (accept(kMinus)) negative = true;
        mir_symbol number;
        if (const ExprToken* const integer = accept(kInteger)) {
            number.become_long(negative ? -integer->integer : integer->integer);
            return add(number);
        }
        if (const ExprToken* const real = accept(kReal)) {
            number.become_double(negative ? -real->real : real->real);
            return add(number);
        }
        if (const ExprToken* const string = accept(kString)) return add(string->text());
        if (const ExprToken* const name = accept(kName)) return variable(name->text());
        return fail("Unexpected token, expected INT, REAL or STR.");
    }

    bool variable(std::string_view name) {
        mir_symbol* const symbol = debug_lookup_symbol(name);
        if (!symbol) return fail("Symbol is unknown or inaccessible");
        return symbol->has(sym::ARRAY) && accept(kOpenParenthesis) ? element(*symbol) : add(symbol);
    }

    bool element(const mir_symbol& array) {
        std::vector<int32_t> indices;
        if (!subscripts(array, indices) || (array.has(sym::STRING) && !length(indices))) return false;
        if (!accept(kCloseParenthesis)) return fail("')' expected");
        if (!array.has(sym::kType)) return fail("Expected a LONG, DOUBLE or STRING array");
        const std::optional<mir_symbol> part = mir_element_symbol(array, indices);
        return part ? add(*part) : fail("Subscript out of range");
    }

    /// Those of a string begin with a position in it.
    bool subscripts(const mir_symbol& array, std::vector<int32_t>& indices) {
        std::vector<int32_t> counts = symbol_dimensions(array);
        if (array.has(sym::STRING) && !counts.empty()) std::ranges::rotate(counts, counts.end() - 1);
        for (const int32_t count : counts) {
            if (!indices.empty() && !accept(kComma)) return fail("',' expected");
            const ExprToken* const subscript = accept(kInteger);
            if (!subscript) return fail("Subscript value expected");
            if (subscript->integer < 1 || subscript->integer > count) return fail("Subscript out of range");
            indices.push_back(subscript->integer);
        }
        return true;
    }

    bool length(std::vector<int32_t>& indices) {
        indices.push_back(INT32_MAX);
        if (!accept(kSemicolon)) return true;
        const bool negative = accept(kMinus);
        const ExprToken* const wanted = accept(kInteger);
        if (!wanted) return fail("Length value expected");
        indices.back() = wanted->integer;
        return !negative || fail("Length value out of range");
    }

    const ExprToken* accept(ExprTokenKind kind) { return next_->kind == kind ? next_++ : nullptr; }

    bool add(CallArgument argument) {
        list_.arguments.push_back(argument);
        return true;
    }

    bool fail(const char* error) {
        list_.error = error;
        return false;
    }

    const ExprToken* next_;
    ArgumentList list_;
};

std::string quoted(std::string_view text) {
    std::string result = "\"";
    while (!text.empty()) {
        const std::string_view character = text.substr(0, starts_with_lead(text) ? kTssMultibyteSize : 1);
        result += character == "\"" ? "\"\"" : character;
        text.remove_prefix(character.size());
    }
    return result + '"';
}

std::string argument_text(const mir_symbol& value, ArgumentForm form) {
    if (!has_readable_value(value)) return {};
    const bool raw = form == ArgumentForm::kRaw;
    if (raw && value.has(sym::STRING)) return std::string(1, '"').append(get_sval(value)) + '"';
    std::string text = get_bounded_text(value, kMaxArgumentText, form == ArgumentForm::kExponents ? kExponentForm : 0);
    if (value.has(sym::STRING)) return quoted(text);
    if (!raw && value.has(sym::DOUBLE) && text.find_first_of(".eE") == text.npos) text += ".0";
    return text;
}

}  // namespace

ArgumentList parse_argument_list(const ExprToken* tokens) {
    return ArgumentParser(tokens).parse();
}

std::string call_text(const FunctionReturn& returned, ArgumentForm form) {
    std::vector<std::string> arguments;
    for (int index = 0; index < returned.argc(); ++index) arguments.push_back(argument_text(returned.arg(index), form));
    return std::string(returned.frame().function->name) + '(' + join(arguments, ",") + ')';
}

}  // namespace tarv::builtins
