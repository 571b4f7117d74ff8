/*
 * Lets 4GL programs ask the data dictionary about domains: their formats, lengths and ranges, and
 * the keywords, values and texts of enumerations. A handler takes the domain name from its first
 * argument, looks the domain up, usually checks that its type suits the question, and copies the
 * properties into the caller's variables. An unknown domain and one of the wrong type mostly give
 * the same -1, with the variables left untouched. Range conditions are handed out as handles to
 * expressions in a table that the processes share.
 */
#include "builtins/dictionary/domain_builtins.h"

#include <unordered_map>

#include "builtins/dictionary/families.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/enumerations.h"
#include "env/users/user_record.h"
#include "vm/builtin.h"
#include "vm/messages.h"
#include "vm/user_messages.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kNotFound = -1;
constexpr char kFallbackLanguage = '2';

// Blanks are stripped and a name longer than 14 characters is cut without a message, so the lookup
// then works with its beginning.
std::string domain_name_arg(BuiltinCall& call) {
    constexpr size_t kMaxName = 14;
    return get_bounded_text(call.arg(0), kMaxName, kStripBlanks | kCutSilently);
}

/// Null also for a domain whose type is not accepted.
const qpd_domain* domain_arg(BuiltinCall& call, bool (*accepts)(ColumnType)) {
    const qpd_domain* const domain = qpd_lookup_domain(domain_name_arg(call));
    return domain && accepts(domain->type) ? domain : nullptr;
}

// Keywords, values and counts are taken from the first language's list, whatever the user's
// language is. An unknown domain, one that is no enumeration or set, and one without languages
// give null, so front() is not reached on an empty vector.
const qpd_enum_lang* first_list(std::string_view name) {
    const qpd_domain* const domain = qpd_lookup_domain(name);
    return domain && is_enumerated_type(domain->type) && !domain->languages.empty() ? &domain->languages.front()
                                                                                    : nullptr;
}

// An empty text gives the null character, so callers can compare the result without testing the
// length first.
char first_character(std::string_view text) {
    return text.empty() ? '\0' : text.front();
}

BuiltinResult describe_domain(BuiltinCall& call) {
    const qpd_domain* const domain = qpd_lookup_domain(domain_name_arg(call));
    if (!domain) return call.return_long(kNotFound);
    call.put_string(1, domain->oformat);
    call.put_string(2, domain->lechar);
    call.put_string(3, domain->ilchar);
    // A boolean is stored as a character domain whose adjust is 1. That 1 only marks the type,
    // which the return value reports as 16, so the program sees 0 here.
    call.put_long(4, is_boolean_domain(*domain) ? 0 : domain->adjust);
    call.put_string(5, domain->dom_err);
    call.put_long(6, range_handle(call.process(), domain->range_text));
    // The last two variables are optional, and each is filled only when the caller passed it.
    if (call.has_arg(7)) call.put_long(7, domain->p);
    if (call.has_arg(8)) call.put_string(8, domain->iformat);
    return call.return_long(reported_type(*domain));
}

// Enumerations and sets are left out although they may count as integer types, since they have
// builtins of their own; QDM_LONG_V is refused as well.
bool is_whole_number_type(ColumnType type) {
    return is_integer_type(type) && !is_enumerated_type(type) && type != QDM_LONG_V;
}

BuiltinResult describe_long(BuiltinCall& call) {
    const qpd_domain* const domain = domain_arg(call, is_whole_number_type);
    // For a date the option word p is reported instead of a number of digits.
    if (domain) call.put_long(1, domain->type == QDM_DATE ? domain->p : domain->digv);
    return call.return_long(domain ? 0 : kNotFound);
}

/// A long variable takes the 32 bits as they are, so that a word above 2^31 - 1 wraps; any other takes its value.
void put_unsigned(BuiltinCall& call, int index, uint32_t number) {
    if (call.arg(index).has(sym::LONG)) {
        // For example 2147483649 arrives in a long as -2147483647, with the same bits, while a
        // double variable receives 2147483649.
        call.put_long(index, static_cast<int32_t>(number));
    } else {
        call.put_double(index, number);
    }
}

BuiltinResult describe_double(BuiltinCall& call) {
    const qpd_domain* const domain = domain_arg(call, is_real_type);
    if (!domain) return call.return_long(kNotFound);
    call.put_long(1, domain->digv);
    call.put_long(2, domain->diga);
    put_unsigned(call, 3, domain->div);
    call.put_long(4, domain->rn);
    return call.return_long(0);
}

BuiltinResult describe_string(BuiltinCall& call) {
    const qpd_domain* const domain = domain_arg(call, is_string_type);
    if (!domain) return call.return_long(kNotFound);
    call.put_long(1, domain->clen);
    call.put_long(2, domain->convert);
    return call.return_long(0);
}

BuiltinResult describe_raw(BuiltinCall& call) {
    const qpd_domain* const domain = domain_arg(call, [](ColumnType type) { return type == QDM_RAW; });
    if (domain) call.put_long(1, domain->clen);
    return call.return_long(domain ? 0 : kNotFound);
}

BuiltinResult describe_combined(BuiltinCall& call) {
    tell_user(MessageKind::kError, "rdi_domain_combined() Not Yet Implemented.");
    return call.return_long(kNotFound);
}

BuiltinResult count_elements(BuiltinCall& call) {
    const qpd_enum_lang* const list = first_list(domain_name_arg(call));
    if (list) call.put_long(1, static_cast<int32_t>(list->elements.size()));
    return call.return_long(list ? 0 : kNotFound);
}

// The language has to be one the domain has: there is no fallback to another, unlike in
// text_of_value. An empty language argument is looked up as the null character.
BuiltinResult describe_element(BuiltinCall& call) {
    const qpd_domain* const domain = domain_arg(call, is_enumerated_type);
    if (!domain) return call.return_long(kNotFound);
    const int32_t number = call.long_arg(1);
    const auto list =
        std::ranges::find(domain->languages, first_character(call.string_arg(2)), &qpd_enum_lang::language);
    // The test for a missing list comes first, because the size may only be read from a list that
    // was found. Numbers run from 1 to the size, so number 1 is elements[0]; std::ssize keeps the
    // comparison signed.
    if (list == domain->languages.end() || number < 1 || number > std::ssize(list->elements)) {
        return call.return_long(kNotFound);
    }
    const qpd_enum_element& element = list->elements[number - 1];
    call.put_string(3, element.keyword);
    call.put_string(4, element.text);
    call.put_long(5, element.value);
    return call.return_long(0);
}

// Two builtins share this handler, and the number of arguments tells them apart: two ask for the
// count, six for one element. Another number gives -1 and writes nothing.
BuiltinResult describe_enumeration(BuiltinCall& call) {
    switch (call.argc()) {
        case 2: return count_elements(call);
        case 6: return describe_element(call);
        default: return call.return_long(kNotFound);
    }
}

BuiltinResult keyword_of_value(BuiltinCall& call) {
    return call.return_string(enum_constant_name(domain_name_arg(call), call.long_arg(1)));
}

BuiltinResult value_of_keyword(BuiltinCall& call) {
    constexpr int32_t kUnknownKeyword = -3;
    const qpd_enum_lang* const list = first_list(domain_name_arg(call));
    if (!list) return call.return_long(kNotFound);
    // The keyword has to match exactly. The first match counts, and a missing one gives -3, which
    // keeps it apart from the -1 of an unsuitable domain.
    const auto element = std::ranges::find(list->elements, call.string_arg(1), &qpd_enum_element::keyword);
    return call.return_long(element == list->elements.end() ? kUnknownKeyword : element->value);
}

// Looks for the text in the wanted language first, which is the third argument or else the user's
// own, and then in the fallback language. An unknown domain, one that is no enumeration or set,
// and a value without a text in either language all end in the same message and an empty result.
BuiltinResult text_of_value(BuiltinCall& call) {
    if (const qpd_domain* const domain = domain_arg(call, is_enumerated_type)) {
        const int32_t value = call.long_arg(1);
        // The value 0 stands for an empty field: it gives an empty text without a message, even
        // when the caller did not ask for quiet.
        if (value == 0) return call.return_string("");
        const char wanted = call.has_arg(2) ? first_character(call.string_arg(2)) : user_record().language;
        for (const char language : {wanted, kFallbackLanguage}) {
            if (const auto text = qpd_get_enum_texts(*domain, value, language)) return call.return_string(*text);
        }
    }
    // A fourth argument other than 0 suppresses the message; the result is empty either way.
    const bool quiet = call.long_arg_or(3, 0) != 0;
    if (!quiet) tell_user(MessageKind::kError, mr_text(MR_DOM_WRNG), domain_name_arg(call).c_str());
    return call.return_string("");
}

// Both rdi.domain.enum and rdi.domain.enum.value lead to describe_enumeration, so a change to
// either signature's argument count has to be matched in its switch.
constexpr builtin_entry kDomainBuiltins[] = {
    {"rdi.domain", describe_domain,
     "[long] (const string name(), ref void output.format, ref void legal, ref void illegal, ref void adjust, "
     "ref void error.code, ref void range, [ref void display.length, ref void input.format])",
     "rdi.domain(domain, format, legal, illegal, adjust, message, range, [options, input]) puts the domain's output "
     "format, legal and illegal characters, adjust byte (0 for a boolean), error message and a handle of its range "
     "expression into the variables, and with more arguments its option word and input format. Its type (16 for a "
     "boolean), or -1 for an unknown domain."},
    {"rdi.domain.long", describe_long, "[long] (const string name(), ref void digits)",
     "Puts the digits of the whole-number domain into the variable; 0, or -1."},
    {"rdi.domain.double", describe_double,
     "[long] (const string name(), ref void digits, ref void decimals, ref void divisor, ref void rounding)",
     "Puts the digits before and after the point, and the options, of the double domain into the variables; 0, or -1."},
    {"rdi.domain.string", describe_string, "[long] (const string name(), ref void length, ref void conversion)",
     "Puts the length and conversion of the string domain into the variables; 0, or -1."},
    {"rdi.domain.raw", describe_raw, "[long] (const string name(), ref void length)",
     "Puts the length of the raw domain into the variable; 0, or -1."},
    {"rdi.domain.combined", describe_combined, "[long] (const string name(), ...)", "Always -1."},
    {"rdi.domain.enum", describe_enumeration, "[long] (const string name(), ref void count)",
     "Puts the number of the enumeration's values into the variable; 0, or -1."},
    {"rdi.domain.enum.value", describe_enumeration,
     "[long] (const string name(), long number, const string language(), ref void keyword, ref void text, "
     "ref void value)",
     "rdi.domain.enum.value(domain, number, language, name, description, value) describes the enumeration's value with "
     "the number (from 1); 0, or -1."},
    {"rdi.etoc$", keyword_of_value, "string (const string name(), void value)",
     "The name of the enumeration's constant with the value, empty when there is none."},
    {"rdi.ctoe", value_of_keyword, "long (const string name(), const string keyword())",
     "The value of the enumeration's constant of the name; -3 for an unknown name, -1 for a domain that is no "
     "enumeration or set."},
    {"enum.descr$", text_of_value, "string (const string name(), void value, [const string language(), void quiet])",
     "enum.descr$(domain, value, [language, quiet]) is the description of the enumeration's value, empty when there is "
     "none."},
};

}  // namespace

int32_t range_handle(mir_process& process, std::string_view range) {
    // The map is allocated once and never destroyed, so its expressions outlive the processes'
    // handles, even during shutdown. Handles hold plain pointers to the entries. An unordered_map
    // keeps those valid when it grows, but erasing an entry would leave handles dangling.
    static auto& ranges = *new std::unordered_map<std::string, Expression>;
    if (range.empty()) return 0;
    // The expression is built only when the text is new; the same range text in several domains
    // shares one entry.
    Expression& compiled = ranges.try_emplace(std::string(range), range).first->second;
    return process.handles.mir_pointer_handle(HandleKind::kExpression, &compiled);
}

std::string_view enum_constant_name(std::string_view domain, int32_t value) {
    const qpd_enum_lang* const list = first_list(domain);
    if (!list) return "";
    // When several constants have the same value, the first in the list gives the name.
    const auto element = std::ranges::find(list->elements, value, &qpd_enum_element::value);
    return element == list->elements.end() ? "" : element->keyword;
}

BuiltinFamily domain_builtins() {
    return {"domains", kDomainBuiltins};
}

}  // namespace tarv::builtins
