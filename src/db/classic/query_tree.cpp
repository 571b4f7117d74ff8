/*
 * Makes the records of a query tree and maps aggregates to the functions that compute them. Each
 * record draws its number from the query's counts, starting at 0. The lookups search a table's
 * list and make a record in the query's pool only when none fits, so one use of a column can be
 * recognized by its address.
 */
#include "db/classic/query_tree.h"

#include "db/classic/query.h"

namespace tarv::classic {
namespace {

// Unsigned longs, bit sets and types that are not numbers are refused with an error and give
// kNone. So is a null column, which counts as having no type.
QpFunction sum_function(const qpd_column* column, QpFunction of_integers, QpFunction of_reals) {
    const ColumnType type = column ? column->type : QDM_NO_TYPE;
    if (is_real_type(type)) return of_reals;
    if (is_integer_type(type) && type != QDM_LONG_U && type != QDM_BSET) return of_integers;
    qp_illegal_condition("qc_type");
    return QpFunction::kNone;
}

}  // namespace

qp_colref::qp_colref(qp_table& of, const qpd_column* used)
    : table(of), column(used), number(of.block.query.counts.columns++) {}

qp_aggr::qp_aggr(qp_colref& of, Aggregate function)
    : column(of), kind(function), number(of.table.block.query.counts.aggregates++) {}

qp_table::qp_table(qp_select& owner, const qpd_table& dictionary)
    : block(owner), dd(dictionary), number(owner.query.counts.tables++) {}

qp_selpart::qp_selpart(qp_query& owner) : number(owner.counts.parts++) {}

qp_select::qp_select(qp_query& owner, qp_select* enclosing)
    : query(owner), parent(enclosing), number(owner.counts.blocks++) {}

// Columns are compared by address, so `column` must be the dictionary's own record and not a copy.
qp_colref& qc_colref_get(qp_table& table, const qpd_column& column) {
    for (qp_colref* use : table.columns) {
        if (use->column == &column) return *use;
    }
    return **table.columns.insert(table.columns.begin(), table.block.query.pool.make<qp_colref>(table, &column));
}

// The table's dictionary must have a `_compnr`, since the result of the search is used unchecked.
qp_colref& qp_compnr_column(qp_table& table) {
    return qc_colref_get(table, *qpd_find_column(table.dd, kCompnrColumn));
}

qp_colref& qp_count_column(qp_table& table) {
    const qpd_table& dd = table.dd;
    if (const qpd_column* counter = dd.refcntu_column ? dd.refcntu_column : dd.refcntd_column) {
        return qc_colref_get(table, *counter);
    }
    // Without a counter or a primary key, the first stored column serves, and the first of all
    // columns if none is stored.
    const ColumnVector key = qpd_primary_key_columns(dd);
    if (!key.empty()) return qc_colref_get(table, *key.front());
    return qc_colref_get(table, dd.stored_columns.empty() ? dd.columns.front() : *dd.stored_columns.front());
}

// The same aggregate in the select list and in HAVING gets one entry. The use and the kind must
// both match, so MIN and MAX of a column are two.
qp_aggr& qpc_aggr_get(qp_colref& column, Aggregate kind) {
    qp_table& table = column.table;
    for (qp_aggr* entry : table.aggregates) {
        if (&entry->column == &column && entry->kind == kind) return *entry;
    }
    return **table.aggregates.insert(table.aggregates.begin(), table.block.query.pool.make<qp_aggr>(column, kind));
}

// Only averages and sums depend on the column's type: the sum of a QDM_LONG column gives kSumLong.
// The other cases do not look at `column`, which may be null for them.
QpFunction qp_select_function_code(Aggregate aggregate, const qpd_column* column) {
    switch (aggregate) {
        case Aggregate::kCount: return QpFunction::kCount;
        case Aggregate::kMin: return QpFunction::kMin;
        case Aggregate::kMax: return QpFunction::kMax;
        case Aggregate::kAvg: return sum_function(column, QpFunction::kAvgLong, QpFunction::kAvgDouble);
        case Aggregate::kSum: return sum_function(column, QpFunction::kSumLong, QpFunction::kSumDouble);
        case Aggregate::kExists: return QpFunction::kExists;
        default: return QpFunction::kNone;
    }
}

const char* qp_select_function_name(Aggregate aggregate) {
    switch (aggregate) {
        case Aggregate::kCount: return "COUNT";
        case Aggregate::kMin: return "MIN";
        case Aggregate::kMax: return "MAX";
        case Aggregate::kAvg: return "AVG";
        case Aggregate::kSum: return "SUM";
        case Aggregate::kExists: return "EXISTS";
        default: return "Unknown QP function";
    }
}

}  // namespace tarv::classic
