#include "db/dictionary/table.h"

#include <algorithm>

namespace tarv {

const qpd_column* qpd_find_column(const qpd_table& table, std::string_view name) {
    const auto found = std::ranges::lower_bound(table.columns, name, {}, &qpd_column::name_proper);
    return found != table.columns.end() && found->name_proper() == name ? &*found : nullptr;
}

const qpd_index* qpd_find_index(const qpd_table& table, int nr) {
    const auto found = std::ranges::find(table.indexes, nr, &qpd_index::nr);
    return found != table.indexes.end() ? &*found : nullptr;
}

ColumnList qpd_index_parts(const qpd_table& table, int nr) {
    const qpd_index* const index = qpd_find_index(table, nr);
    return index ? index->parts : ColumnList();
}

TableName driver_table_name(const qpd_table& table) {
    return table.mode == DictionaryVersion::kNew ? TableName(new_version_name(table.name)) : table.name;
}

}  // namespace tarv
