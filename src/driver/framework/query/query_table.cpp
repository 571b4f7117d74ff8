/*
 * Keeps the list of column uses of each table and makes a use when it is first asked for. Requests
 * by name are checked against the dictionary and then end in the same function as those by column,
 * which looks for an equal use before it adds one. Other functions turn a use into an operand, or
 * find the table behind an operand. A table's `company` use must exist before a dictionary is set,
 * since the company number is written into it.
 */
#include "driver/framework/query/query_table.h"

#include <algorithm>

#include "db/common/errors.h"
#include "db/query/diagnostics.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/query/row_descriptors.h"

namespace tarv::driver {
namespace {

using enum QpFunction;

bool needs_column(QpFunction function) {
    // This rests on the order of QpFunction: functions up to kAvgDouble work on a column, and
    // those after it do without.
    return function <= kAvgDouble;
}

bool applies_to(QpFunction function, const dbs_column& column) {
    // Functions before kSumLong suit any column. From there on the column must hold a single
    // element that is not a string.
    if (function < kSumLong) return true;
    if (dbs_col_depth(column) != 1) return false;
    const std::optional<rds_column> layout = qp_rds_column_desc(column);
    return layout && rds_value_kind(layout->type) != QpCode::kString;
}

/// A column that cannot be described has been reported as an internal error; the query fails with it.
rds_column described(const dbs_column& column) {
    if (std::optional<rds_column> layout = qp_rds_column_desc(column)) return *layout;
    qp_set_errno(E_QDM_ILLEGAL_STATE);
    qp_error("Column '%s' has no description", column.name.c_str());
    // The caller still gets a layout of the column's full size, so the value buffer can be made
    // while the error takes effect.
    return rds_column{RdsType::kRaw, static_cast<uint16_t>(dbs_col_row_size(column)), 1};
}

// `column` may be null only for functions other than kNone, kMin and kMax, whose result has the
// column's own layout.
rds_column layout_of(const dbs_column* column, QpFunction function) {
    switch (function) {
        case kNone:
        case kMin:
        case kMax: return described(*column);
        case kSumDouble:
        case kAvgDouble: return kRdsDoubleColumn;
        case kCompnr: return kRdsShortColumn;
        default: return kRdsLongColumn;
    }
}

}  // namespace

qps_column& qs_table_use_column(qp_arena& arena, qps_table& table, const dbs_column* column, QpFunction function) {
    return qs_table_use_column(arena, table, column, function, 0);
}

qps_column& qs_table_use_column(qp_arena& arena, qps_table& table, const dbs_column* column, QpFunction function,
                                int language) {
    const qps_select_item wanted{&table, column, function, language};
    const auto known = std::ranges::find_if(table.columns, [&](const qps_select_item* use) { return *use == wanted; });
    if (known != table.columns.end()) return **known;

    // The use lives in the arena and the list holds only its pointer, so references to it stay
    // valid when the list grows.
    qps_column& use = *table.columns.emplace_back(arena.make<qps_column>());
    static_cast<qps_select_item&>(use) = wanted;
    use.layout = layout_of(column, function);
    use.value.resize(use.layout.length());
    // No row supplies these values, so they are marked as loaded at once: 1 for kExists and 0 for
    // a row number until it is filled in. The buffer must have its size by now.
    if (use.is_constant()) {
        rds_put_long(use.layout, use.value, function == kExists);
        use.state = ValueState::kLoaded;
    }
    return use;
}

qps_column* qs_table_use_column(qp_arena& arena, qps_table& table, std::string_view name, QpFunction function) {
    if (name == kCompnrColumn && function == kNone) return table.company;
    // The name is ignored here: a count gives the same use whatever column was named.
    if (!needs_column(function)) return &qs_table_use_column(arena, table, nullptr, function);
    const dbs_column* column = dbs_dd_find_column(*table.dd, name);
    if (column && !qp_rds_column_desc(*column)) {
        qp_set_errno(E_QDM_ILLEGAL_STATE);
        qp_error("Column '%s' has no description", column->name.c_str());
        return nullptr;
    }
    if (column && applies_to(function, *column)) return &qs_table_use_column(arena, table, column, function);
    // A string view need not end in a zero byte, which the %s of the messages requires.
    const std::string shown(name);
    if (column) {
        qp_error("%s not allowed for column '%s'", qp_function_name(function), shown.c_str());
    } else {
        qp_log(0, "Column '%s' not found for table '%s'\n", shown.c_str(), table.name.c_str());
        qp_set_errno(E_QDM_DD_CORRUPT);
        qp_error("Column '%s' not found for table '%s'", shown.c_str(), table.name.c_str());
    }
    return nullptr;
}

// The order of the index parts is kept. Without a primary index the result is empty.
std::vector<const dbs_column*> qs_primary_key(const dbs_dd& dd) {
    std::vector<const dbs_column*> key;
    if (const dbs_index* index = dbs_dd_find_index(dd, kPrimaryIndex)) {
        std::ranges::copy_if(index->parts, std::back_inserter(key), [](auto* part) { return part->has(kColBase); });
    }
    return key;
}

qps_column& qs_table_key_column(qp_arena& arena, qps_table& table) {
    const auto key = qs_primary_key(*table.dd);
    // A table without a key must have at least one column in its dictionary.
    return qs_table_use_column(arena, table, key.empty() ? &table.dd->columns.front() : key.front());
}

// The company number refers to the table itself, not to the use. A use with any other function
// becomes a kServerHaving operand.
qp_operand* qs_column_operand(qp_arena& arena, qps_column& use) {
    if (use.is_company()) return qp_new_operand(arena, QpCode::kServerCompnrTable, *use.table);
    return qp_new_operand(arena, use.function == kNone ? QpCode::kServerColumn : QpCode::kServerHaving, use);
}

// Two columns of table A give A; a column of A with one of B, or with a variable, gives null.
// Nested combinations are followed down, and a combined operand must have at least one part.
qps_table* qs_operand_table(const qp_operand* operand) {
    if (!operand) return nullptr;
    if (operand->type == QpCode::kServerColumn) return operand->as<qps_column>().table;
    if (!is_combined(operand->type)) return nullptr;
    qps_table* table = qs_operand_table(operand->parts.front());
    const auto is_of_table = [table](const qp_operand* part) { return qs_operand_table(part) == table; };
    return std::ranges::all_of(operand->parts, is_of_table) ? table : nullptr;
}

void qs_table_set_dd(qps_table& table, dbs_dd& dd) {
    table.dd = &dd;
    // The number is stored together with the dictionary so that the two always name the same
    // company. Values of the other uses are left alone.
    rds_put_long(table.company->layout, table.company->value, dd.log_compnr);
    table.company->state = ValueState::kLoaded;
}

}  // namespace tarv::driver
