#include "db/dictionary/driver_rules.h"

#include <algorithm>

#include "db/dictionary/keys.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// Each stored column takes at least one database column, an array too when it is compressed into one. A table with
/// a BLOB or a multi-language column also gets a uuid column, and each multi-language column a translation indicator.
int32_t fewest_database_columns(const qpd_table& table) {
    int32_t count = 0;
    bool needs_uuid = false;
    for (const qpd_column* column : table.stored_columns) {
        count += column->multi_language() ? 2 : 1;
        needs_uuid |= column->multi_language() || column->type == QDM_BLOB;
    }
    return count + (needs_uuid ? 1 : 0);
}

std::optional<std::string> too_many_columns(const qpd_table& table) {
    const int32_t count = fewest_database_columns(table);
    if (count <= kDriverColumnLimit) return std::nullopt;
    const bool has_array =
        std::ranges::any_of(table.stored_columns, [](const qpd_column* column) { return column->has(kColumnArray); });
    if (!has_array) return formatted("Too many columns (%d) and no array compression possible.", count);
    return formatted("Too many columns (%d > %d) after compressing table '%s'", count, kDriverColumnLimit,
                     table.name.c_str());
}

bool has_multi_language_part(const ColumnVector& parts) {
    return std::ranges::any_of(parts, &qpd_column::multi_language);
}

/// A translation cannot be kept unique, so another unique index must make the key unique without one.
bool is_unique_without_languages(const ColumnVector& parts, std::span<const qpd_index> indexes) {
    return std::ranges::any_of(indexes, [&](const qpd_index& other) {
        const ColumnVector other_parts = qpd_copy_column_list(other.parts);
        return other.active && other.dupl == 0 && !has_multi_language_part(other_parts) &&
               std::ranges::all_of(
                   other_parts, [&](const qpd_column* part) { return std::ranges::find(parts, part) != parts.end(); });
    });
}

/// The key parts first, as a driver reads them; then the uniqueness of each unique index.
std::optional<std::string> illegal_index(const qpd_table& table) {
    for (const qpd_index& index : table.indexes) {
        if (!index.active || index.nr != kPrimaryIndex) continue;
        for (const qpd_column* part : qpd_copy_column_list(index.parts)) {
            if (!part->multi_language()) continue;
            return formatted("an MLF (%s.%s) is keypart of the primary index, which is not allowed", table.name.c_str(),
                             std::string(part->name_proper()).c_str());
        }
    }
    for (const qpd_index& index : table.indexes) {
        const ColumnVector parts = qpd_copy_column_list(index.parts);
        if (!index.active || index.dupl != 0 || !has_multi_language_part(parts)) continue;
        if (is_unique_without_languages(parts, table.indexes)) continue;
        return formatted("the uniqueness of records in index %d of table %s depends on MLF(s), which is not allowed",
                         index.nr, table.name.c_str());
    }
    return std::nullopt;
}

/// The types that a driver stores as a 4-byte integer.
bool is_counter(const qpd_column* column) {
    if (!column || !column->stored()) return false;
    switch (column->type) {
        case QDM_LONG:
        case QDM_LONG_U:
        case QDM_LONG_V:
        case QDM_BSET: return true;
        default: return false;
    }
}

std::optional<std::string> missing_counter(const qpd_table& table) {
    for (const auto& [column, name] : {std::pair(table.refcntu_column, "Refcntu"), {table.refcntd_column, "Refcntd"}}) {
        if (!is_counter(column))
            return formatted("Reference column %s not found table '%s': the drivers need a 4-byte integer column %s",
                             name, table.name.c_str(), name);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> qpd_driver_rule_broken(const qpd_table& table) {
    if (auto broken = too_many_columns(table)) return broken;
    if (auto broken = illegal_index(table)) return broken;
    return missing_counter(table);
}

}  // namespace tarv
