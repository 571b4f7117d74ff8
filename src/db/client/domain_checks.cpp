/*
 * Tests column values against the rules of their domains and turns a broken rule into a code or a
 * logged message. The c_dd_check functions judge one value and return the first rule it breaks.
 * The row functions go through check_column, which splits a column into elements and sends each
 * through c_domain_check_value to the test for its type, so one row can give many messages. They
 * find nothing wrong while domaincheck in the user record is 0; the c_dd_check functions do not
 * look at it.
 */
#include "db/client/domain_checks.h"

#include <optional>

#include "db/client/row_printing.h"
#include "db/dictionary/keys.h"
#include "env/log/log.h"
#include "env/texts/data_languages.h"
#include "env/users/user_record.h"
#include "expr/evaluate.h"
#include "text/case.h"
#include "text/store_mode.h"
#include "text/width.h"
#include "util/hex.h"
#include "util/multi_language.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace tarv {
namespace {

using Violation = DomainError;
using Messages = std::vector<std::string>;

// Indexed by the error code, so the order must follow the codes.
constexpr const char* kDomainErrorNames[] = {"No domain errors", "FILL", "RANG", "ILCH", "LECH", "CONV:u",
                                             "CONV:l",           "DIGV", "PLEN", "NOHI", "MULA"};

constexpr size_t kMaxMessage = 499;

/// These hold forms and records, with their line drawing and their code features.
constexpr std::string_view kLayoutColumns[] = {
    "ttadv304.layo", "ttadv335.layo", "ttadv364.layo", "ttscm304.layo", "ttscm335.layo", "ttscm364.layo",
    "ttaad503.rcrd", "ttadv980.rcrd", "ttadv990.rcrd", "ttdsk400.rcrd", "ttadv992.qbfc", "tttxt010.text",
};

/// Lower-case letters that have no capital.
constexpr tss_char kOrdinalIndicators[] = {0xAA, 0xBA, 0x9BBC81AA, 0x9BBC81BA};

Violation check_empty(const qpd_column& column) {
    return column.has(kColumnMandatory) ? kDomainFill : kDomainOk;
}

Violation check_range(const qpd_domain& domain, ExprValue value) {
    return domain.range && !yy_eval_bool(domain.range, value) ? kDomainRange : kDomainOk;
}

std::vector<std::string_view> characters_of(std::string_view text, bool multibyte) {
    std::vector<std::string_view> characters;
    while (!text.empty()) {
        // A character that TSSmbs2wc turns into 0 ends the list, so what follows it is not tested.
        if (multibyte && TSSmbs2wc(text) == 0) break;
        characters.push_back(text.substr(0, multibyte && starts_with_lead(text) ? kTssMultibyteSize : 1));
        text.remove_prefix(characters.back().size());
    }
    return characters;
}

Violation check_characters(const qpd_domain& domain, std::string_view text, bool multibyte) {
    const std::vector<std::string_view> characters = characters_of(text, multibyte);
    const auto any = [&](auto test) { return std::ranges::any_of(characters, test); };
    const auto listed = [&](std::string_view list, std::string_view character) {
        // A plain byte search could match the end of one multibyte character together with the
        // start of the next.
        return (multibyte ? TSSmbs_find_char(list, character) : list.find(character)) != std::string_view::npos;
    };
    const auto is_illegal = [&](std::string_view c) { return listed(domain.ilchar, c); };
    // The text still has its trailing blanks here, so a blank passes without being on the list.
    // With lechar "ABC", "AB " passes and "A1" does not.
    const auto is_not_legal = [&](std::string_view c) { return c != " " && !listed(domain.lechar, c); };
    const auto is_small = [](std::string_view c) {
        return TSSmbs_islower(c) && std::ranges::count(kOrdinalIndicators, first_character(c)) == 0;
    };
    // The order decides the answer: a character that stands on both lists, or a small letter on
    // the illegal list of an upper-case column, is reported as illegal.
    if (any(is_illegal)) return kDomainIllegalCharacter;
    if (!domain.lechar.empty() && any(is_not_legal)) return kDomainNotLegalCharacter;
    if (domain.convert == 'u') return any(is_small) ? kDomainNotUpperCase : kDomainOk;
    return domain.convert != 0 && any(TSSmbs_isupper) ? kDomainNotLowerCase : kDomainOk;
}

bool refuses_high_bytes(const qpd_column& column) {
    return !TSShigh_ascii_tolerance() && std::ranges::count(kLayoutColumns, column.name.view()) == 0;
}

Violation check_text(const qpd_column& column, std::string_view text, bool multibyte) {
    const qpd_domain& domain = *column.domain;
    const std::string_view filled = without_trailing_blanks(text);
    // Text of blanks alone is empty: it fails in a mandatory column and otherwise passes without
    // meeting the range or the character rules.
    if (filled.empty()) return check_empty(column);
    // The short form of these tests counts on kDomainOk being 0. The range is given the text with
    // its trailing blanks, while the width below is measured without them.
    if (const Violation violation = check_range(domain, text)) return violation;
    if (!multibyte && !TSSis_ascii_n(filled) && refuses_high_bytes(column)) return kDomainHighCharacter;
    if (const Violation violation = check_characters(domain, text, multibyte)) return violation;
    return multibyte && TSSis_utft() && TSSmbs_width(filled) > domain.p ? kDomainDisplayLength : kDomainOk;
}

/// The message for a value that breaks a rule.
std::optional<std::string> c_domain_check_value(const qpd_column& column, std::string_view value) {
    // `shown` is a function, so the value is made printable only when a rule is broken.
    const auto message = [&](Violation violation, auto shown) -> std::optional<std::string> {
        if (violation == kDomainOk) return std::nullopt;
        return formatted("%s not according to %s (value %s)", column.name.c_str(), c_dd_error_name(violation),
                         shown().c_str());
    };
    if (is_integer_type(column.type)) {
        const int32_t number = get_integer(column.type, value);
        return message(c_dd_check_integer(column, number), [&] { return std::to_string(number); });
    }
    if (is_real_type(column.type)) {
        const double stored = get_real(column.type, value);
        // Range and digits are judged on the rounded number, and the message shows that one too.
        const double number = column.type == QDM_FLOAT ? al_round_double(stored) : stored;
        return message(c_dd_check_real(column, number), [&] { return formatted("%f", number); });
    }
    if (is_string_type(column.type)) {
        const std::string_view text = up_to_nul(value);
        return message(check_text(column, text, column.type == QDM_MBSTRING),
                       [&] { return '\'' + std::string(text) + '\''; });
    }
    // Raw bytes are tested only for being filled, and only all zeros count as empty. Types not
    // handled above pass.
    if (column.type != QDM_RAW || value.find_first_not_of('\0') != std::string_view::npos) return std::nullopt;
    return message(check_empty(column), [&] { return '\'' + hex_encode(value) + '\''; });
}

Messages check_column(const qpd_column& column, ConstRow row) {
    const std::string_view value = column.value(row);
    // The last byte of a multi-language slot is left out of the test. With an element size of 31
    // and dept 3, the slots start at 0, 31 and 62, and 30 bytes of each are judged.
    const size_t width = column.element_size() - (column.multi_language() ? 1U : 0U);
    const MlvStatus status = column.multi_language() ? mlv_check_strict(value, width, column.dept) : kMlvOk;
    // A malformed value gives this one message, and its elements are not tested.
    if (status != kMlvOk)
        return {formatted("%s is not a correct MLV: %s", column.name.c_str(), mlv_error_text(status))
                    .substr(0, kMaxMessage)};

    Messages messages;
    for (int element = 0; element < column.dept; ++element) {
        const size_t start = static_cast<size_t>(element) * column.element_size();
        std::optional<std::string> message = c_domain_check_value(column, value.substr(start, width));
        if (!message) continue;
        if (column.multi_language())
            *message += " language: " + std::string(al_lang_code(mlv_slot_language(value, element, width)));
        // The cut comes after the language has been added, so a long value can push the language
        // out of the message.
        messages.push_back(message->substr(0, kMaxMessage));
    }
    return messages;
}

bool checks_are_on() {
    return user_record().domaincheck != 0;
}

/// `table` is given for a report that names the row.
bool check_and_report(ColumnList columns, ConstRow row, const qpd_table* table) {
    std::string report;
    for (const qpd_column* column : columns) {
        for (const std::string& message : check_column(*column, row)) report += message + '\n';
    }
    if (report.empty()) return true;
    if (table) report += "The primary key is: _index1={" + c_format_key(*table, row) + "}\n";
    // The report holds values from the row, so it is passed as an argument: a percent sign in it
    // must not act as a format.
    log_mesg("Domain constraint", 0, "%s", report.c_str());
    return false;
}

}  // namespace

const char* c_dd_error_name(int code) {
    return code >= 0 && code < static_cast<int>(std::size(kDomainErrorNames)) ? kDomainErrorNames[code] : "Error";
}

// Tells of rules beyond being mandatory, which is not looked at here: a date column gives false.
bool c_dd_has_checks(const qpd_column& column) {
    const qpd_domain* const domain = column.domain;
    if (!domain) return false;
    switch (column.type) {
        case QDM_CHAR:
        case QDM_ENUM:
        case QDM_SHORT:
        case QDM_LONG: return static_cast<bool>(domain->range);
        case QDM_FLOAT:
        case QDM_DOUBLE: return domain->range || domain->digv != 0;
        case QDM_STRING:
        case QDM_MBSTRING: break;
        default: return false;
    }
    if (domain->range || domain->convert != 0 || !domain->lechar.empty() || !domain->ilchar.empty()) return true;
    // Text may need a test with no rule set in its domain: for high bytes where they are not
    // tolerated, or for the width of multibyte text.
    return !TSShigh_ascii_tolerance() || (column.type == QDM_MBSTRING && TSSis_utft());
}

// 0 stands for empty and does not reach the range, so an optional column accepts 0 even when its
// range excludes it. Other numbers of the first four types need a column with a domain.
DomainError c_dd_check_integer(const qpd_column& column, int32_t number) {
    switch (column.type) {
        case QDM_CHAR:
        case QDM_ENUM:
        case QDM_SHORT:
        case QDM_LONG: return number == 0 ? check_empty(column) : check_range(*column.domain, number);
        case QDM_DATE:
        case QDM_TIME: return number == 0 ? check_empty(column) : kDomainOk;
        default: return kDomainOk;
    }
}

DomainError c_dd_check_real(const qpd_column& column, double number) {
    if (number == 0) return check_empty(column);
    if (const Violation violation = check_range(*column.domain, number)) return violation;
    // With digv 3 the limit is 1000: 999.5 passes and 1000 does not.
    return column.domain->digv != 0 && number >= al_pow10(column.domain->digv) ? kDomainDigits : kDomainOk;
}

DomainError c_dd_check_string(const qpd_column& column, std::string_view text) {
    return check_text(column, text, false);
}

DomainError c_dd_check_multibyte(const qpd_column& column, std::string_view text) {
    return check_text(column, text, true);
}

bool c_domain_check_row(const qpd_table& table, ConstRow row) {
    return !checks_are_on() || check_and_report(table.stored_columns, row, &table);
}

bool c_mlv_check(const qpd_column& column, ConstRow row) {
    return !checks_are_on() || check_and_report(qpd_flatten_column(column), row, nullptr);
}

// Stops at the first offending column in stored order and logs nothing; null means that none was
// found or that the checks are off.
const qpd_column* c_first_domain_violation(const qpd_table& table, ConstRow row) {
    if (!checks_are_on()) return nullptr;
    const auto violates = [&](const qpd_column* column) { return !check_column(*column, row).empty(); };
    const auto found = std::ranges::find_if(table.stored_columns, violates);
    return found != table.stored_columns.end() ? *found : nullptr;
}

}  // namespace tarv
