/*
 * Forms the key of a dictionary and finds columns, combined fields and indexes in one. The
 * pointers returned lead into the table's own lists and are valid as long as those are.
 */
#include "driver/framework/dictionary/dictionary.h"

#include <algorithm>

#include "util/strings.h"

namespace tarv::driver {

std::string dbs_dd_key(std::string_view name, int compnr) {
    // Name "abc" and company 7 give "abc007". The explicit length is needed because a
    // `string_view` may lack a terminating null.
    return formatted("%.*s%03d", static_cast<int>(name.size()), name.data(), compnr);
}

const dbs_column* dbs_dd_find_column(const TableLayout& table, std::string_view name) {
    const auto found = std::ranges::lower_bound(
        table.base, name, {}, [](const dbs_column* column) -> std::string_view { return column->name; });
    // The binary search relies on `base` being sorted by name. It stops at the first name not
    // below the one sought, so equality still has to be tested.
    return found != table.base.end() && (*found)->name == name ? *found : nullptr;
}

const dbs_combined* dbs_dd_find_combined(const TableLayout& table, std::string_view name) {
    const auto found =
        std::ranges::find_if(table.combined, [&](const dbs_combined& field) { return field.name == name; });
    return found != table.combined.end() ? &*found : nullptr;
}

const dbs_index* dbs_dd_find_index(const dbs_dd& dd, int number) {
    const auto found = std::ranges::find(dd.indexes, number, &dbs_index::number);
    return found != dd.indexes.end() ? &*found : nullptr;
}

}  // namespace tarv::driver
