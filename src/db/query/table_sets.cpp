/*
 * Builds the column lists of two kinds of result data set from a table's dictionary entry and
 * opens the sets with the matching flags. The second kind also gets its sort keys and grouping
 * once it is open.
 */
#include "db/query/table_sets.h"

#include <numeric>

#include "db/dictionary/keys.h"
#include "db/query/conversion.h"

namespace tarv {
namespace {

void add_columns(std::vector<rds_column>& columns, ColumnList list) {
    for (const qpd_column* column : list) columns.push_back(rds_column_from_dict(*column));
}

}  // namespace

std::unique_ptr<qp_rds> rds_open_table_rows(const qpd_table& table) {
    std::vector<rds_column> columns(kRdsActionColumns, kRdsLongColumn);
    add_columns(columns, table.stored_columns);
    return rds_open(std::move(columns), kRdsPacked | kRdsInMemory | kRdsOwnPool);
}

std::unique_ptr<qp_rds> rds_open_refcount_actions(const qpd_table& table) {
    std::vector<rds_column> columns;
    add_columns(columns, qpd_primary_key_columns(table));
    // Both are column indexes counted from 0, while the sort keys below count from 1. A key of two
    // columns gives down 2, up 3 and sort keys 1 and 2.
    const auto down = static_cast<uint16_t>(columns.size());
    const auto up = static_cast<uint16_t>(down + 1);
    columns.insert(columns.end(), 2, kRdsLongColumn);

    auto set = rds_open(std::move(columns), kRdsSorted | kRdsOwnPool);
    if (!set) return nullptr;
    set->sort_keys.resize(down);
    std::iota(set->sort_keys.begin(), set->sort_keys.end(), 1);
    set->group = {set->sort_keys, {{down, RdsGroupFunction::kRefcntDown}, {up, RdsGroupFunction::kRefcntUp}}};
    return set;
}

}  // namespace tarv
