#include <variant>

#include "builtins/database/column_values.h"
#include "builtins/dictionary/domain_builtins.h"
#include "builtins/dictionary/families.h"
#include "builtins/dictionary/form_fields.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/enumerations.h"
#include "expr/range.h"
#include "text/case.h"
#include "text/char_tables.h"
#include "text/locale.h"
#include "util/calendar.h"
#include "util/overloaded.h"
#include "vm/builtin.h"
#include "vm/messages.h"
#include "vm/values/multi_language.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

using Limit = std::variant<int32_t, double, std::string>;

enum class Characters { kDatabase, kForms };

FormFieldType form_field_type = nullptr;

/// The domain that is named, or that of a table's field; otherwise one that says only what the type of the form's
/// field or of the variable does. Only a domain of the dictionary has a name.
qpd_domain domain_of_variable(BuiltinCall& call) {
    constexpr size_t kMaxName = 31;
    const qpd_domain* const named = call.has_arg(1) ? qpd_lookup_domain(call.stripped_arg(1, kMaxName)) : nullptr;
    if (named && named->type != QDM_NO_TYPE) return *named;

    const mir_symbol& variable = call.arg(0);
    const qpd_column* const column = qpd_is_field_name(variable.name) ? qpd_get_field(variable.name) : nullptr;
    qpd_domain domain;
    const auto field_type = [&]() -> std::optional<int32_t> {
        if (column || !*variable.name || !form_field_type) return std::nullopt;
        return form_field_type(call.process(), variable.name);
    };
    if (column && column->domain) {
        domain = *column->domain;
    } else if (const std::optional<int32_t> type = field_type()) {
        domain.type = static_cast<ColumnType>(*type);
    } else if (variable.has(sym::STRING)) {
        domain.type = variable.has(sym::TSS_STRING) ? QDM_MBSTRING : QDM_STRING;
    } else {
        domain.type = variable.has(sym::LONG) ? QDM_LONG : QDM_DOUBLE;
    }
    domain.clen = static_cast<int16_t>(std::min<size_t>(mir_symbol_length(variable), INT16_MAX));
    return domain;
}

LimitKind limit_kind(bool multibyte, RangeBound bound, Characters characters) {
    using enum LimitKind;
    const bool forms = characters == Characters::kForms;
    if (bound == RangeBound::kMinimum) {
        return multibyte ? (forms ? kFormsMin : kDatabaseMin) : (forms ? kSingleByteFormsMin : kSingleByteDatabaseMin);
    }
    return multibyte ? (forms ? kFormsMax : kDatabaseMax) : (forms ? kSingleByteFormsMax : kSingleByteDatabaseMax);
}

std::string text_limit(const qpd_domain& domain, RangeBound bound, Characters characters) {
    constexpr int kMaxLength = 1024;
    const bool multibyte = domain.type == QDM_MBSTRING;
    std::string text(std::clamp<int>(domain.clen, 0, kMaxLength), ' ');
    TssStringSetUltim(text, limit_kind(multibyte, bound, characters));

    const bool lower = domain.convert == 'l';
    if (characters != Characters::kForms || (!lower && domain.convert != 'u')) return text;
    if (multibyte) return with_case(text, lower ? LetterCase::kLower : LetterCase::kUpper);
    lower ? TSSstrntolower_sb(text) : TSSstrntoupper_sb(text);
    return text;
}

Limit limit_of(const qpd_domain& domain, RangeBound bound, Characters characters) {
    constexpr double kLargestFloat = 9.999999999999e31;
    constexpr double kLargestDouble = 9.999999999999e75;
    const auto either = [&](int32_t lowest, int32_t highest) {
        return bound == RangeBound::kMinimum ? lowest : highest;
    };
    const auto integer = [&](int32_t lowest, int32_t highest) {
        return yy_range_check_long(domain.range, bound, lowest, highest, domain.digv);
    };
    const auto real = [&](double largest) {
        return yy_range_check_double(domain.range, bound, -largest, largest, domain.digv, domain.diga);
    };
    switch (domain.type) {
        case QDM_CHAR: return is_boolean_domain(domain) ? either(0, 1) : integer(0, INT8_MAX);
        case QDM_SHORT: return integer(INT16_MIN, INT16_MAX);
        case QDM_LONG:
        case QDM_LONG_U: return integer(INT32_MIN, INT32_MAX);
        case QDM_FLOAT: return real(kLargestFloat);
        case QDM_DOUBLE: return real(kLargestDouble);
        case QDM_DATE: return either(kNoDay, kLastDay);
        case QDM_TIME: return either(0, INT32_MAX);
        case QDM_ENUM:
        case QDM_BSET: {
            if (domain.name.empty()) return either(0, domain.type == QDM_ENUM ? INT8_MAX : INT32_MAX);
            const auto [lowest, highest] = qpd_enum_range(domain);
            return either(static_cast<int32_t>(lowest), static_cast<int32_t>(highest));
        }
        case QDM_STRING:
        case QDM_MBSTRING: return text_limit(domain, bound, characters);
        default: return 0;
    }
}

void assign(mir_symbol& variable, const Limit& limit) {
    std::visit(Overloaded{[&](int32_t number) { put_lval(variable, number); },
                          [&](double number) { put_dval(variable, number); },
                          [&](const std::string& text) { put_sval(variable, text); }},
               limit);
}

template <RangeBound kBound, Characters kCharacters>
BuiltinResult set_limit(BuiltinCall& call) {
    mir_symbol& variable = call.arg(0);
    const Limit limit = limit_of(domain_of_variable(call), kBound, kCharacters);
    if (!variable.has(sym::ARRAY)) {
        assign(variable, limit);
        return call.return_nothing();
    }
    if (!variable.contents) return call.fail(mr_text(MR_NULL_POINTER), variable.name);
    for (size_t i = 0, count = element_count(variable); i < count; ++i) {
        mir_symbol element = array_element(variable, i);
        assign(element, limit);
    }
    return call.return_nothing();
}

constexpr std::string_view kSetLimit = "void (ref void variable, [const string domain.name()])";

constexpr builtin_entry kLimitBuiltins[] = {
    {"set.min", set_limit<RangeBound::kMinimum, Characters::kDatabase>, kSetLimit,
     "set.min(variable, [domain]) gives the variable the lowest value that its domain (given, or that of its table "
     "column or form field) allows."},
    {"set.max", set_limit<RangeBound::kMaximum, Characters::kDatabase>, kSetLimit, "As set.min, the highest value."},
    {"set.fmin", set_limit<RangeBound::kMinimum, Characters::kForms>, kSetLimit,
     "As set.min, with a text in the forms' character set and the domain's case rule."},
    {"set.fmax", set_limit<RangeBound::kMaximum, Characters::kForms>, kSetLimit,
     "As set.max, with a text in the forms' character set and the domain's case rule."},
};

}  // namespace

void set_form_field_type(FormFieldType lookup) {
    form_field_type = lookup;
}

BuiltinFamily domain_limit_builtins() {
    return {"domain limits", kLimitBuiltins};
}

}  // namespace tarv::builtins
