#include <cstring>

#include "builtins/database/tables.h"
#include "builtins/dictionary/families.h"
#include "db/dictionary/dictionary.h"
#include "text/collation.h"
#include "text/store_mode.h"
#include "util/numbers.h"
#include "vm/messages.h"

namespace tarv::builtins {
namespace {

template <class Number>
int compare_numbers(Number a, Number b) {
    return (a > b) - (a < b);
}

int compare_texts(std::string_view a, std::string_view b) {
    const bool a_is_empty = up_to_nul(a).empty();
    const bool b_is_empty = up_to_nul(b).empty();
    if (a_is_empty || b_is_empty) return b_is_empty - a_is_empty;
    return TSSis_utft() ? ICUStringNNCmp(a, b, CaseRule::kSensitive, Padding::kNone) : TSSmbs_ncmp(a, b, a.size());
}

/// Nothing for a type at which the comparison ends.
std::optional<int> compare_part(ColumnType type, std::string_view a, std::string_view b) {
    if (storage_type(type) == QDM_CHAR || type == QDM_RAW) return std::memcmp(a.data(), b.data(), a.size());
    if (is_integer_type(type)) return compare_numbers(get_integer(type, a), get_integer(type, b));
    if (is_real_type(type)) return compare_numbers(get_real(type, a), get_real(type, b));
    if (is_string_type(type)) return compare_texts(a, b);
    return type == QDM_BLOB ? std::optional(0) : std::nullopt;
}

BuiltinResult compare_keys(BuiltinCall& call) {
    constexpr size_t kTriplet = 3;
    const std::string_view first = get_sval(call.arg(0));
    const std::string_view second = get_sval(call.arg(1));
    std::span<const int32_t> parts = call.longs_arg(2);
    for (int32_t number = 1; number <= call.long_arg(3); ++number, parts = parts.subspan(kTriplet)) {
        if (parts.size() < kTriplet) return call.fail(mr_text(MR_OUTDIMS), number, call.arg(2).name);
        const ColumnType type = parts[2] >= 0 && parts[2] <= QDM_BLOB ? static_cast<ColumnType>(parts[2]) : QDM_NO_TYPE;
        const int64_t offset = int64_t{parts[0]} - 1;
        const int64_t length = std::max<int64_t>(parts[1], number_size(type));
        if (offset < 0 || offset + length > std::min(std::ssize(first), std::ssize(second))) {
            return call.fail("key.compare: part %d lies outside the records", number);
        }
        const std::optional<int> order =
            compare_part(type, first.substr(offset, length), second.substr(offset, length));
        if (order != 0) return call.return_long(order.value_or(0));
    }
    return call.return_long(0);
}

void round_field(const TableFields::Field& field) {
    if (!field.symbol->has(sym::DOUBLE)) return;
    const qpd_domain& domain = *field.column->domain;
    const std::span<char> bytes = symbol_bytes(*field.symbol);
    for (double& value : std::span(reinterpret_cast<double*>(bytes.data()), bytes.size() / sizeof(double))) {
        value = al_round_by_type(value, domain.diga, Rounding{domain.rn});
    }
}

/// All its fields, or only one. False for an unknown table.
bool round_table(mir_process& process, std::string_view table, const mir_symbol* only = nullptr) {
    const pr_table* const entry = find_or_create_pr_table(process, table);
    if (!entry) return false;
    for (const TableFields::Field& field : entry->fields->fields()) {
        if (!only || field.symbol == only) round_field(field);
    }
    return true;
}

BuiltinResult round_tables(BuiltinCall& call) {
    mir_process& process = call.process();
    if (call.argc() == 0) round_table(process, process.main_table);
    for (int i = 0; i < call.argc(); ++i) {
        const mir_symbol& argument = call.arg(i);
        const std::string name = argument.has(sym::STRING) ? call.stripped_arg(i) : "";
        if (name.empty() || !round_table(process, name.substr(1))) {
            round_table(process, qpd_copy_table_name(argument.name), &argument);
        }
    }
    return call.return_long(0);
}

constexpr builtin_entry kRowValueBuiltins[] = {
    {"key.compare", compare_keys, "long (const string first(), const string second(), void parts, long count)",
     "key.compare(first, second, parts, count) compares two records by the key parts described in the LONG array "
     "(three values a part); -1, 0 or 1."},
    {"table.round", round_tables, "[long] (...)",
     "Rounds the double fields of the main table (or of the tables and columns given) to their domains' decimals; 0."},
};

}  // namespace

BuiltinFamily row_value_builtins() {
    return {"row values", kRowValueBuiltins};
}

}  // namespace tarv::builtins
