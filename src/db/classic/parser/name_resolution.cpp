/*
 * Finds what the table and column names of a query stand for, and records their use. A column is
 * looked for in a block's own tables, then, as the caller chooses, in the enclosing blocks or in
 * the dictionary table that qualifies it. The search also keeps each block's mark of whether it
 * depends on an outer row. Tables are added to a block at most once per name, and columns found
 * are turned into operands, with a list of columns tied to an index where one matches.
 */
#include "db/classic/parser/name_resolution.h"

#include <algorithm>

#include "db/classic/query.h"
#include "db/dictionary/dictionary.h"

namespace tarv::classic {
namespace {

// The limit holds for the whole query, so the tables of all blocks are added up.
size_t table_count(const qp_query& query) {
    size_t count = 0;
    for (const qp_select* block : query.blocks) count += block->tables.size();
    return count;
}

qp_table* add_table(qp_select& block, const qpd_table& dd, const std::string& name) {
    if (table_count(block.query) == kMaxQueryTables) {
        qp_error("Query has more than %zu tables", kMaxQueryTables);
        return nullptr;
    }
    if (qp_tracing(kQpTracePlanner)) qp_log(0, "Table added: '%s' (DD '%s')\n", name.c_str(), dd.name.c_str());
    auto* table = block.query.pool.make<qp_table>(block, dd);
    table->name = name;
    // The id is the count before the insert, and the insert is at the front: after a, b, c the
    // list is c, b, a with the ids 2, 1, 0. An id is therefore not a position in the list.
    table->id = static_cast<uint32_t>(block.tables.size());
    if (block.has(kSelectForUpdate)) table->flags |= kTableForUpdate;
    block.tables.insert(block.tables.begin(), table);
    block.query.qp_where_used(dd.name, UsedName::kTable);
    return table;
}

// A column means success, and an empty result lets the search go on to the next place. With
// refused set the search must stop, or the same name would lead to further errors.
struct Lookup {
    qp_table* table = nullptr;
    const qpd_column* column = nullptr;
    bool refused = false;  // an error has been reported
};

Lookup look_in_block(const qp_select& block, const std::string& name) {
    const size_t point = name.find('.');
    // When the qualifier names a table of this block, that table alone decides: a missing column
    // is an error and outer blocks are not tried. When it does not, the whole name, point
    // included, is tried on each table below.
    if (qp_table* table = point == std::string::npos ? nullptr : qc_find_table(block, name.substr(0, point))) {
        const qpd_column* column = qpd_find_column(table->dd, name.substr(point + 1));
        if (!column) qp_error("Table '%s' has no column '%s'", table->name.c_str(), name.c_str() + point + 1);
        return {table, column, !column};
    }
    Lookup found;
    for (qp_table* table : block.tables) {
        const qpd_column* column = qpd_find_column(table->dd, name);
        if (!column) continue;
        // The loop runs on after a match, since a second table with the same column makes the name
        // ambiguous.
        if (found.column) {
            qp_error("Column '%s' not uniquely defined ('%s' and '%s')", name.c_str(), found.column->name.c_str(),
                     column->name.c_str());
            return {.refused = true};
        }
        found = {table, column};
    }
    return found;
}

Lookup look_in_dictionary(qp_select& block, const std::string& name) {
    Lookup found;
    if (const size_t point = name.find('.'); point != std::string::npos) {
        const std::string table_name = name.substr(0, point);
        const qpd_table* dd = qpd_get_table(table_name);
        // The table joins the block under its dictionary name before the column is looked up, so
        // later names with this qualifier find it in the block.
        found.table = dd ? add_table(block, *dd, table_name) : nullptr;
        if (!found.table) return {};
        if (qpd_is_field_name(name)) found.column = qpd_find_column(*dd, column_name_proper(name));
    }
    if (!found.column) qp_error("Unknown column '%s'", name.c_str());
    return found;
}

// Clears both flags before setting one, so the two are not set together.
void mark_refers_outward(qp_select& block, bool outward) {
    block.flags &= ~uint32_t{kSelectSelfContained | kSelectRefersOutward};
    block.flags |= outward ? kSelectRefersOutward : kSelectSelfContained;
}

}  // namespace

qp_table* qc_find_table(const qp_select& block, std::string_view name) {
    const auto table = std::ranges::find(block.tables, name, &qp_table::name);
    return table == block.tables.end() ? nullptr : *table;
}

qp_table* qc_find_or_add_table(qp_select& block, const std::string& dictionary_name, const std::string& name) {
    // The lookup goes by the name used in the query; the dictionary name matters just when a
    // reference has to be made.
    if (qp_table* table = qc_find_table(block, name)) return table;
    if (const qpd_table* dd = qpd_get_table(dictionary_name)) return add_table(block, *dd, name);
    qp_error("Unknown table '%s'", dictionary_name.c_str());
    return nullptr;
}

qp_colref* qc_find_column(qp_select& block, const std::string& name, ColumnSearch search) {
    // A block already marked as outward keeps that mark, because one outer column is enough to
    // make it dependent.
    if (!block.has(kSelectRefersOutward)) mark_refers_outward(block, false);
    Lookup found;
    // Other searches than kOutward make a single pass. For a column found two blocks further out,
    // the inner block and the one between are marked, and the loop ends before the block that owns
    // it is.
    for (qp_select* scope = &block; scope; scope = search == ColumnSearch::kOutward ? scope->parent : nullptr) {
        found = look_in_block(*scope, name);
        if (found.refused) return nullptr;
        if (found.column) break;
        // Not only the innermost block depends on the outer row: so does every block on the way to it.
        if (scope == &block || scope->parent) mark_refers_outward(*scope, true);
    }
    if (!found.column && search == ColumnSearch::kAddTable) {
        found = look_in_dictionary(block, name);
        // The miss in the loop set the outward mark, but the column now belongs to a table of this
        // block.
        if (found.column) mark_refers_outward(block, false);
    }
    if (!found.column) return nullptr;
    block.query.qp_where_used(found.column->name, UsedName::kColumn);
    return &qc_colref_get(*found.table, *found.column);
}

std::string qualified_name(const qp_table& table, const qpd_column& column) {
    return table.name + "." + std::string(column.name_proper());
}

qp_operand* qc_column_operand(qp_colref& use) {
    qp_arena& pool = use.table.block.query.pool;
    if (!use.column->combined()) return qp_new_operand(pool, QpCode::kColumn, use);
    qp_operand* operand = qp_new_operand(pool, QpCode::kCombinedColumn, use);
    // The parts are made as plain kColumn operands without looking deeper, so the flattened list
    // must hold no combined column.
    for (const qpd_column* part : qpd_flatten_column(*use.column)) {
        operand->parts.push_back(qp_new_operand(pool, QpCode::kColumn, qc_colref_get(use.table, *part)));
    }
    return operand;
}

// Changes the list in place and returns the same pointer in all cases. It stays as it was when it
// is empty, holds anything but plain columns, mixes table references (two aliases count as two),
// or matches no index.
qp_operand* qc_combined_index_operand(qp_operand* list) {
    qp_table* table = nullptr;
    ColumnVector columns;
    for (const qp_operand* part : list->parts) {
        if (part->type != QpCode::kColumn) return list;
        const qp_colref& use = part->as<qp_colref>();
        if (table && table != &use.table) return list;
        table = &use.table;
        columns.push_back(use.column);
    }
    if (!table) return list;
    const IndexMatch match = qpd_index_column_list(table->dd, columns);
    if (match.mode == IndexMatch::kNone) return list;

    // This use stands for an index and not for one column, so its column is null and the match is
    // kept in search. Code that reads the referent of a kCombinedColumn must allow for that.
    auto* index_use = table->block.query.pool.make<qp_colref>(*table, nullptr);
    index_use->search = match;
    list->type = QpCode::kCombinedColumn;
    list->referent = index_use;
    return list;
}

}  // namespace tarv::classic
