/*
 * Ties the clauses of a block to its select list. ORDER BY and GROUP BY items are looked up as
 * columns or part numbers and stored as pointers to select parts, while aggregates are registered
 * at the tables they read. Grouping marks the parts it uses, and qpc_check_grouping relies on
 * those marks, so it must follow the last GROUP BY item. qpc_finish_select looks at the registered
 * aggregates and so belongs after the select list and HAVING.
 */
#include "db/classic/parser/clause_checks.h"

#include <algorithm>

#include "db/classic/parser/compnr_conditions.h"
#include "db/classic/parser/literals.h"
#include "db/classic/parser/name_resolution.h"
#include "db/classic/parser/type_checks.h"
#include "db/classic/select_dump.h"
#include "db/query/diagnostics.h"
#include "util/strings.h"

namespace tarv::classic {
namespace {

using Kind = qp_selpart::Kind;

// Reports an unknown name itself, so callers just return on null.
qp_colref* find_column(qp_select& block, const std::string& name) {
    qp_colref* use = qc_find_column(block, name, ColumnSearch::kBlock);
    if (!use) qp_error("Unknown column '%s'", name.c_str());
    return use;
}

/// The part that delivers a column; the plain one rather than an aggregate.
qp_selpart* part_of_column(const qp_select& block, const qp_colref& use, bool written_only) {
    qp_selpart* aggregate = nullptr;
    for (qp_selpart* part : block.parts) {
        // Parts are matched by the identity of the column's use, not by name. With `written_only`,
        // parts that were not written in the query are passed over.
        if (!part->resolved || part->column != &use || (written_only && !part->written)) continue;
        if (part->aggregate == Aggregate::kNone) return part;
        if (!aggregate) aggregate = part;
    }
    return aggregate;
}

// Replaces a combined column by its component columns, each sorted in the same direction. Each
// goes through qpc_order_item under its qualified name, so one that no select part delivers is
// reported there.
void qpc_order_combined(qp_select& block, const qp_colref& use, bool descending) {
    for (const qpd_column* column : qpd_flatten_column(*use.column)) {
        qpc_order_item(block, qualified_name(use.table, *column), descending);
    }
}

qp_selpart* written_part(const qp_select& block, int32_t number) {
    const auto part =
        std::ranges::find_if(block.parts, [&](const qp_selpart* p) { return p->written && --number == 0; });
    return part == block.parts.end() ? nullptr : *part;
}

void order_by_number(qp_select& block, const std::string& digits, bool descending) {
    const int32_t number = count_literal(digits);
    if (number < 1) return qp_error("Illegal ORDER BY argument: %s\n", digits.c_str());
    qp_selpart* part = written_part(block, number);
    if (!part) return qp_error("Illegal ORDER BY <nr> argument: %s", digits.c_str());
    // A part such as * or a table's .* stands for several columns and cannot be a sort key.
    if (part->kind != Kind::kColumn) return qp_error("Illegal type of ORDER BY argument: %s", digits.c_str());
    if (part->column && !check_not_blob(*part->column)) return;
    if (part->column && part->column->column->combined()) return qpc_order_combined(block, *part->column, descending);
    // A part that was not resolved is left out without a further error.
    if (part->resolved) block.order_by.push_back({part, descending});
}

bool has_aggregate(const qp_select& block, Aggregate kind) {
    return std::ranges::any_of(block.tables, [kind](const qp_table* table) {
        return std::ranges::find(table->aggregates, kind, &qp_aggr::kind) != table->aggregates.end();
    });
}

}  // namespace

void qpc_order_item(qp_select& block, const std::string& item, bool descending) {
    // The first character alone tells a number from a name, so the item must not be empty.
    if (is_digit(item.front())) return order_by_number(block, item, descending);
    const qp_colref* use = find_column(block, item);
    if (!use || !check_not_blob(*use)) return;
    if (use->column->combined()) return qpc_order_combined(block, *use, descending);
    // Parts that were not written in the query will do here, unlike in GROUP BY.
    qp_selpart* part = part_of_column(block, *use, false);
    if (!part) return qp_error("Illegal ORDER BY argument: %s", item.c_str());
    block.order_by.push_back({part, descending});
}

void qpc_group_item(qp_select& block, const std::string& name) {
    qp_colref* use = find_column(block, name);
    if (!use || !check_not_blob(*use)) return;
    qp_selpart* part = part_of_column(block, *use, true);
    if (!part) return qp_error("Illegal GROUP BY argument: %s", name.c_str());
    qpc_aggr_get(*use, Aggregate::kNone);
    // The mark serves twice: it catches a column that is named again, which is then not added a
    // second time, and it tells qpc_check_grouping that the part may stand without an aggregate.
    if (std::exchange(part->group_identifier, true)) return qp_error("Duplicate entry '%s' in GROUP BY", name.c_str());
    block.group_by.push_back(part);
}

void qpc_check_grouping(const qp_select& block) {
    if (block.has(kSelectForUpdate)) {
        qp_error("FOR UPDATE not allowed in GROUP BY query.");
    } else {
        for (const qp_table* table : block.tables) {
            if (!table->has(kTableForUpdate)) continue;
            qp_error("FOR UPDATE (table %s) not allowed in GROUP BY query.", table->name.c_str());
        }
    }
    // Goes through all the parts so that each wrong one is reported. SELECT a, b, SUM(c) with
    // GROUP BY a complains about b only.
    for (const qp_selpart* part : block.parts) {
        if (!part->written) continue;
        if (part->kind == Kind::kTable) {
            qp_error("SELECT %s.* prohibited in GROUP BY query", part->name.c_str());
        } else if (part->kind == Kind::kAllTables) {
            qp_error("SELECT * prohibited in GROUP BY query");
        } else if (part->aggregate == Aggregate::kNone && !part->group_identifier) {
            qp_error("Column '%s' is not used as group identifier", part->name.c_str());
        }
    }
}

qp_aggr* qpc_having_aggregate(qp_select& block, Aggregate kind, const std::string& column_name) {
    if (column_name.empty()) {
        // COUNT() without a column counts on the first table of the block.
        if (!block.tables.empty()) return &qpc_aggr_get(qp_count_column(*block.tables.front()), Aggregate::kCount);
        qp_error("COUNT() requires argument or FROM clause");
        return nullptr;
    }
    qp_colref* use = find_column(block, column_name);
    if (!use) return nullptr;
    check_not_blob(*use);
    // A count is taken on the table's count column whichever column is named, so that column needs
    // no aggregate in the select list.
    if (kind == Aggregate::kCount) return &qpc_aggr_get(qp_count_column(use->table), kind);

    const auto aggregates_it = [use](const qp_selpart* part) {
        return part->column == use && part->aggregate != Aggregate::kNone;
    };
    // Some aggregate of the column must be selected, not necessarily the same one: SELECT MAX(a)
    // permits HAVING MIN(a).
    if (std::ranges::none_of(block.parts, aggregates_it)) {
        qp_error("Illegal column for HAVING: '%s'", column_name.c_str());
        return nullptr;
    }
    return check_summable(kind, *use->column) ? &qpc_aggr_get(*use, kind) : nullptr;
}

void qpc_finish_select(qp_select& block) {
    if (!qp_tree_check_compnr(block)) return;
    // Only a block with an AVG and no COUNT in any of its tables gets one. AVG(a) alone adds a
    // count; AVG(a) beside COUNT(*) uses the one that is there.
    if (!has_aggregate(block, Aggregate::kAvg) || has_aggregate(block, Aggregate::kCount)) return;
    qpc_aggr_get(qp_count_column(*block.tables.front()), Aggregate::kCount);
    if (qp_tracing(kQpTracePlanner)) {
        qp_log(0, "Select COUNT() added\n");
        qp_dump_select_list(block, 0);
    }
}

}  // namespace tarv::classic
