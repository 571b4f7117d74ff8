/*
 * Resolves the items of a SELECT list and gives them their types. complete_select1 walks the list
 * once while resolve_part appends to its end: a star adds tables, and tables and combined columns
 * add columns, which the same walk then reaches and resolves. Flags on the tables remember what
 * has been selected or expanded. At the end the list is sorted by kind of item.
 */
#include "db/classic/parser/select_list.h"

#include <algorithm>

#include "db/classic/parser/name_resolution.h"
#include "db/classic/parser/type_checks.h"
#include "db/classic/query.h"
#include "db/classic/select_dump.h"
#include "db/dictionary/dictionary.h"
#include "env/log/log.h"

namespace tarv::classic {
namespace {

using Kind = qp_selpart::Kind;

// The block holds only a pointer to the part, so the reference stays valid while the list grows.
qp_selpart& qc_append_selpart(qp_select& block, Kind kind, std::string name) {
    return *block.parts.emplace_back(&qc_new_selpart(block.query, kind, std::move(name)));
}

/// The plain part of that name, which is added unless there is one that is not bound to a variable.
qp_selpart& qc_add_selpart(qp_select& block, Kind kind, std::string name) {
    for (qp_selpart* part : block.parts) {
        if (part->kind == kind && part->aggregate == Aggregate::kNone && part->hostvar.empty() && part->name == name) {
            return *part;
        }
    }
    return qc_append_selpart(block, kind, std::move(name));
}

/// The columns in the order of the dictionary's record, with the company number and the delayed lock.
void qc_expand_table(qp_select& block, qp_table& table) {
    // The search for an existing part is needed only once a column of this table has been
    // resolved; until then columns are appended directly.
    const auto add = table.has(kTableSelected) ? qc_add_selpart : qc_append_selpart;
    for (const qpd_column* column : table.dd.stored_columns) {
        if (column == table.dd.refcntu_column || column == table.dd.refcntd_column) continue;
        add(block, Kind::kColumn, qualified_name(table, *column));
    }
    add(block, Kind::kColumn, table.name + "." + std::string(kCompnrColumn));
    if (table.has(kTableForUpdate))
        add(block, Kind::kColumn, table.name + "." + std::string(kDlockColumn)).is_dlock = true;
    table.flags |= kTableSelected | kTableCompnrSelected;
}

// The components are added without a type and get it when the walk comes to them.
void qc_expand_combined(qp_select& block, const qp_colref& use) {
    for (const qpd_column* column : qpd_flatten_column(*use.column)) {
        qc_add_selpart(block, Kind::kColumn, qualified_name(use.table, *column));
    }
}

qp_table* table_of_part(qp_select& block, const qp_selpart& part) {
    // Without a point the whole name is taken as the table.
    const std::string name = part.name.substr(0, part.name.find('.'));
    qp_table* table = qc_find_or_add_table(block, name, name);
    if (!table) qp_error("Unknown table '%s'", part.name.c_str());
    return table;
}

// A name that is no table is not yet an error here, since the caller goes on to try it as a
// column. A name with a point is never taken for a table.
bool names_a_table(const qp_select& block, const std::string& name) {
    const QuietLog quiet;
    return name.find('.') == std::string::npos && (qc_find_table(block, name) || qpd_get_table(name));
}

// The three that give false have found an error after which the rest of the list is not looked at.

bool resolve_table_part(qp_select& block, qp_selpart& part) {
    qp_table* table = table_of_part(block, part);
    if (!table) return false;
    if (!part.hostvar.empty()) {
        qp_error("'%s.*' can not be bound to external variable", part.name.c_str());
        return false;
    }
    // A table is expanded once; a later part for it adds no columns.
    if (table->has(kTableExpanded)) return true;
    qc_expand_table(block, *table);
    table->flags |= kTableExpanded;
    part.table = table;
    part.for_update = table->has(kTableForUpdate);
    qc_set_part_type(part, QDM_NO_TYPE, table->dd.int_len);
    return true;
}

// The argument of COUNT only serves to bring its table into the block. The count itself is
// attached to the first table, so at least one must exist by then.
bool resolve_count(qp_select& block, qp_selpart& part) {
    if (!part.name.empty() && !table_of_part(block, part)) return false;
    part.name.clear();
    if (block.tables.empty()) {
        qp_error("COUNT() requires argument or FROM clause");
        return false;
    }
    qpc_aggr_get(qp_count_column(*block.tables.front()), Aggregate::kCount);
    qc_set_part_type(part, QDM_LONG, number_size(QDM_LONG));
    return true;
}

bool can_aggregate(const qp_selpart& part, const qp_colref& use) {
    if (use.column->combined()) {
        qp_error("Can not apply aggregate function to combined column '%s'", part.name.c_str());
        return false;
    }
    if (use.column->has(kColumnArray)) {
        qp_error("Can not apply aggregate function to array column '%s'", part.name.c_str());
        return false;
    }
    check_not_blob(use);
    return check_summable(part.aggregate, *use.column);
}

// Returns nothing, so an unknown column leaves its part unresolved and the walk still goes on to
// the next one.
void resolve_column(qp_select& block, qp_selpart& part) {
    qp_colref* use = qc_find_column(block, part.name, ColumnSearch::kAddTable);
    if (!use) return qp_error("Unknown column '%s'", part.name.c_str());
    const qpd_column& column = *use->column;
    if (part.aggregate != Aggregate::kNone) {
        if (!can_aggregate(part, *use)) return;
        qpc_aggr_get(*use, part.aggregate);
    }
    // The column must be set before qc_set_part_type, which reads it to fill in the shape.
    part.column = use;
    // A combined column gets no type of its own; its components carry the values.
    if (column.combined()) return qc_expand_combined(block, *use);

    if (part.aggregate == Aggregate::kAvg || part.aggregate == Aggregate::kSum) {
        // Sums and averages leave the column's own size: real types give a double and all others a
        // long, so the average of an integer column is a long too. MIN and MAX keep the column's
        // type.
        const ColumnType type = is_real_type(column.type) ? QDM_DOUBLE : QDM_LONG;
        qc_set_part_type(part, type, number_size(type));
    } else {
        qc_set_part_type(part, column.type, column.size);
    }
    part.is_compnr = use->is_compnr();
    use->table.flags |= kTableSelected;
    if (part.is_compnr) use->table.flags |= kTableCompnrSelected;
}

bool resolve_part(qp_select& block, qp_selpart& part) {
    if (part.kind == Kind::kAllTables) {
        for (const qp_table* table : block.tables) qc_add_selpart(block, Kind::kTable, table->name);
        return true;
    }
    // COUNT comes before the test for table names, so a table as its argument is counted and not
    // expanded.
    if (part.aggregate == Aggregate::kCount) return resolve_count(block, part);
    if (part.aggregate == Aggregate::kNone && names_a_table(block, part.name)) part.kind = Kind::kTable;
    if (part.kind == Kind::kTable) return resolve_table_part(block, part);
    resolve_column(block, part);
    return true;
}

// May be called again whenever tables were added, because an existing record part is found and
// reused.
void add_records_for_update(qp_select& block) {
    for (const qp_table* table : block.tables) {
        if (table->has(kTableForUpdate)) qc_add_selpart(block, Kind::kTable, table->name).for_update = true;
    }
}

// Columns come first, then table records, then the delayed lock columns, and last whatever
// remains, such as the star.
int rank_of(const qp_selpart* part) {
    if (part->kind == Kind::kColumn) return part->is_dlock ? 2 : 0;
    return part->kind == Kind::kTable ? 1 : 3;
}

void trace_select_list(const qp_select& block, int stage) {
    if (!qp_tracing(kQpTracePlanner)) return;
    qp_log(0, "Select after complete_select1(%d):\n", stage);
    qp_dump_select_list(block, 0);
}

}  // namespace

void qc_set_part_type(qp_selpart& part, ColumnType type, uint16_t length) {
    part.type = type;
    part.length = length;
    part.resolved = true;
    // Only the shape shows that a column is multi-language; the part's own type stays as given.
    // Parts without a column, such as COUNT, keep the bare type.
    part.shape = {type, {}};
    if (!part.column) return;
    const qpd_column& column = *part.column->column;
    part.shape.elements = column.dept;
    if (column.multi_language()) part.shape.type = QDM_MULTI_LANGUAGE;
    // The test uses the column's type rather than the one passed in, so a sum over a real column
    // keeps that column's decimals and rounding.
    if (is_real_type(column.type)) {
        part.shape.decimals = column.domain->diga;
        part.shape.rounding = column.domain->rn;
    }
}

qp_selpart& qc_new_selpart(qp_query& query, qp_selpart::Kind kind, std::string name) {
    auto* part = query.pool.make<qp_selpart>(query);
    part->kind = kind;
    part->name = std::move(name);
    return *part;
}

void complete_select1(qp_select& block) {
    add_records_for_update(block);
    // The list grows on the way, and so may the tables: a qualified name brings its table along.
    for (size_t i = 0; i < block.parts.size(); ++i) {
        const size_t tables = block.tables.size();
        // Leaves the list unsorted and partly resolved.
        if (!resolve_part(block, *block.parts[i])) return;
        if (block.tables.size() != tables) add_records_for_update(block);
    }
    trace_select_list(block, 0);
    // The stable sort keeps columns in the order in which they were written or expanded.
    std::ranges::stable_sort(block.parts, {}, rank_of);
    // The star ranks last, so it can be in front only if the expansion gave nothing else. The list
    // must not be empty on entry.
    if (block.parts.front()->kind == Kind::kAllTables)
        qp_error("After expansion SELECT must contain at least one item");
    trace_select_list(block, 1);
}

}  // namespace tarv::classic
