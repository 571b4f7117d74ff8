/*
 * Gives the expression evaluator its access to variables, table fields and enum constants.
 * install_expression_hooks hands it the functions below, which find names through the current
 * process, so there must be one whenever an expression uses a name. expr_assign and expr_reference
 * share find_variable and select; get_minsym works out a DomainInfo and turns it into a limit.
 * Assigning or reading an unknown name is logged and sets expr_err, and the read yields 0. Limit
 * texts live in one static string, which the next such limit overwrites.
 */
#include "vm/expression_hooks.h"

#include "expr/diagnostics.h"
#include "text/case.h"
#include "text/locale.h"
#include "util/calendar.h"
#include "vm/ports.h"
#include "vm/process/process.h"
#include "vm/stack_traces.h"
#include "vm/user_messages.h"
#include "vm/values/access.h"
#include "vm/values/multi_language.h"
#include "vm/values/views.h"

namespace tarv {
namespace {

using Type = DomainInfo::Type;

constexpr int32_t kLargestChar = 127;
constexpr double kLargestFloat = 9.999999999999e31;
constexpr double kLargestDouble = 9.999999999999e75;
constexpr size_t kTableCodeLength = 8;

/// Holds the text that a hook hands to the evaluator.
std::string& text_result() {
    static std::string text;
    return text;
}

void report_failure(const char* format, std::string_view name) {
    yy_log(format, std::string(name).c_str());
    expr_err() = kExpressionFailed;
}

mir_symbol* find_variable(std::string_view name) {
    mir_process& process = *current_process();
    // Only the debugger's scope goes beyond the globals here. The database's record buffers come
    // last, so a variable hides a buffer of the same name.
    mir_symbol* const found = expression_scope().as_debugger ? debug_lookup_symbol(name) : process.find_global(name);
    return found || !ports().database ? found : ports().database->find_record_buffer(process, name);
}

/// The variable itself, or the element that the name selects, which is built in `element`. Null after a message.
mir_symbol* select(mir_symbol& variable, const ExprName& name, mir_symbol& element) {
    // No subscripts at all means the whole variable, so even an array passes; otherwise there must
    // be one for each dimension.
    if (!name.subscripts.empty() && std::ssize(name.subscripts) != variable.dims) {
        report_failure("Bad number of subscripts for variable '%s'", name.name);
        return nullptr;
    }
    if (!variable.contents) {
        yy_log("Zero pointer: name '%s'", *variable.name ? variable.name : std::string(name.name).c_str());
        return nullptr;
    }
    if (name.subscripts.empty()) return &variable;

    std::vector<int32_t> indices(name.subscripts.begin(), name.subscripts.end());
    // For an element of -1 the variable's length takes its place: subscripts 2 and 3 with a length
    // of 20 give the indices 2, 3, 20.
    indices.push_back(name.element == -1 ? static_cast<int32_t>(variable.length) : name.element);
    const std::optional<mir_symbol> found = mir_element_symbol(variable, indices);
    if (!found) {
        report_failure("Array bound error for variable '%s'", name.name);
        return nullptr;
    }
    return &(element = *found);
}

ExprValue value_of(const mir_symbol& symbol) {
    if (symbol.has(sym::LONG)) return get_lval(symbol);
    if (symbol.has(sym::DOUBLE)) return get_dval(symbol);
    if (!expression_scope().raw_strings) return get_text(symbol);
    const std::string_view field = get_sval(symbol);
    // The evaluator is told the length separately, since the field may contain NULs.
    yy_set_binary_length(static_cast<int32_t>(field.size()));
    return field;
}

DomainInfo domain_of_variable(const mir_symbol& variable, std::string_view name) {
    // A name such as abcdefgh.field, with the dot right after 8 characters, is taken for a table
    // field, and the database's domain for it wins. Without one, the type and the string length
    // come from the variable.
    if (ports().database && name.size() > kTableCodeLength && name[kTableCodeLength] == '.') {
        if (const std::optional<DomainInfo> domain = ports().database->domain_of_field(name)) return *domain;
    }
    DomainInfo domain;
    if (variable.has(sym::STRING)) {
        domain.type = variable.has(sym::TSS_STRING) ? Type::kMultibyteString : Type::kString;
        domain.length = static_cast<int32_t>(mir_symbol_length(variable));
    } else {
        domain.type = variable.has(sym::LONG) ? Type::kLong : Type::kDouble;
    }
    return domain;
}

DomainInfo domain_of_name(std::string_view name) {
    // A variable hides an enum of the same name; a name that is neither gives a default
    // DomainInfo.
    if (const mir_symbol* const variable = find_variable(name)) return domain_of_variable(*variable, name);
    return (ports().database ? ports().database->domain_of_enum(name) : std::nullopt).value_or(DomainInfo());
}

std::string_view limit_text(const DomainInfo& domain, bool lowest) {
    std::string& text = text_result();
    // The text is capped at kExprWorkAreaSize - 1 bytes. A negative length turns into a huge
    // size_t and is capped as well.
    text.assign(std::min<size_t>(domain.length, kExprWorkAreaSize - 1), '\0');
    if (domain.type == Type::kMultibyteString) {
        TssStringSetUltim(text, lowest ? LimitKind::kDatabaseMin : LimitKind::kDatabaseMax);
    } else {
        TssStringSetUltim(text, lowest ? LimitKind::kSingleByteDatabaseMin : LimitKind::kSingleByteDatabaseMax);
    }
    // The case is converted after the fill, which would overwrite it. 'u' means upper case, and
    // any other value but 0 lower case.
    if (domain.convert) TssStringConvertCase(text, domain.convert == 'u' ? LetterCase::kUpper : LetterCase::kLower);
    return text;
}

ExprValue limit_of(const DomainInfo& domain, RangeBound bound) {
    const bool lowest = bound == RangeBound::kMinimum;
    // The type's own limits go in along with the domain's range and digits: for a kShort these are
    // -32768 and 32767, whichever bound is wanted.
    const auto integer = [&](int32_t low, int32_t high) {
        return yy_range_check_long(domain.range, bound, low, high, domain.digits);
    };
    const auto real = [&](double high) {
        return yy_range_check_double(domain.range, bound, -high, high, domain.digits, domain.decimals);
    };
    switch (domain.type) {
        case Type::kBoolean: return lowest ? 0 : 1;
        case Type::kByte: return integer(0, kLargestChar);
        case Type::kShort: return integer(INT16_MIN, INT16_MAX);
        case Type::kLong: return integer(INT32_MIN, INT32_MAX);
        case Type::kFloat: return real(kLargestFloat);
        case Type::kDouble: return real(kLargestDouble);
        case Type::kDate: return lowest ? 0 : kLastDay;
        case Type::kTime: return lowest ? 0 : INT32_MAX;
        case Type::kEnumerated: return lowest ? domain.lowest_constant : domain.highest_constant;
        case Type::kString:
        case Type::kMultibyteString: return limit_text(domain, lowest);
        default: return 0;
    }
}

}  // namespace

ExpressionScope& expression_scope() {
    static ExpressionScope scope;
    return scope;
}

void install_expression_hooks() {
    yy_set_hooks(
        expr_assign, expr_reference, [](const ExprName& name) { return get_minsym(&name, RangeBound::kMinimum); },
        [](const ExprName& name) { return get_minsym(&name, RangeBound::kMaximum); });
    yy_set_log_hook(mir_error_message);
}

void expr_assign(const ExprName& target, const ExprValue& value) {
    mir_symbol* const variable = find_variable(target.name);
    if (!variable) {
        report_failure("Unknown symbol '%s' in assignment expression", target.name);
        return;
    }
    // This must outlive `symbol`, which points to it when the target is an array element.
    mir_symbol element;
    mir_symbol* const symbol = select(*variable, target, element);
    if (!symbol) return;
    // The type of the value picks the put function, whatever the type of the variable.
    if (const auto* const integer = std::get_if<int32_t>(&value)) {
        put_lval(*symbol, *integer);
    } else if (const auto* const real = std::get_if<double>(&value)) {
        put_dval(*symbol, *real);
    } else {
        put_sval(*symbol, std::get<std::string_view>(value));
    }
}

ExprValue expr_reference(const ExprName& name) {
    if (mir_symbol* const variable = find_variable(name.name)) {
        mir_symbol element;
        const mir_symbol* const symbol = select(*variable, name, element);
        return symbol ? value_of(*symbol) : 0;
    }
    // Enum constants come after variables and take no subscripts, so an unknown name with
    // subscripts goes straight to the failure.
    if (ports().database && name.subscripts.empty()) {
        if (const std::optional<int32_t> constant = ports().database->enum_constant(name.name)) return *constant;
    }
    report_failure("Unknown symbol '%s' in expression: value 0 assumed", name.name);
    return 0;
}

ExprValue get_minsym(const ExprName* name, RangeBound bound) {
    if (name) return limit_of(domain_of_name(name->name), bound);
    const std::optional<std::string> field =
        ports().display ? ports().display->current_field(*current_process()) : std::nullopt;
    // A text limit lies in text_result, not in the local `field`, so it survives the return.
    if (field) return limit_of(domain_of_name(*field), bound);
    tell_user(MessageKind::kWarning, "get_minsym: No current form or field");
    return 0;
}

}  // namespace tarv
