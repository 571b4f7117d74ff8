/*
 * Gives each table of a query the step in which it can be read. A matrix holds, per table, how
 * strongly it depends on each other one; qp_order_matrix repeatedly takes the tables with the
 * lowest level, the cheapest first, and clears their columns so that the rest wait no longer. When
 * only strong dependencies remain, the tables form a cycle and the query is refused. The
 * kTableOrdered flag marks the tables that are done and also steers how qc_search_class grades the
 * others.
 */
#include "db/classic/plan/table_order.h"

#include <algorithm>

#include "db/classic/plan/dependencies.h"
#include "db/classic/plan/search_class.h"
#include "db/classic/sql_id.h"
#include "db/client/client.h"
#include "util/strings.h"

namespace tarv::classic {
namespace {

using Entry = qp_matrix::Entry;

/// What the trace shows as the level of a table that has its step.
constexpr int kHandledLevel = 99;

bool is_handled(const Entry& entry) {
    return entry.table->has(kTableOrdered);
}

// The table must be in the matrix: for another one this gives the number of entries, which is no
// valid index.
size_t number_of(const qp_matrix& matrix, const qp_table* table) {
    return static_cast<size_t>(std::ranges::find(matrix.entries, table, &Entry::table) - matrix.entries.begin());
}

void qp_print_matrix(const qp_matrix& matrix, const std::string& title) {
    if (!qp_tracing(kQpTraceMatrix)) return;
    std::string header = "Table      Nr Id Cst Dep |";
    std::string separator = "---------- -- -- --- --- +";
    for (size_t number = 1; number <= matrix.entries.size(); ++number) {
        header += formatted(" %2zu |", number);
        separator += "----+";
    }
    qp_log(0, "%s\n%s\n%s\n", title.c_str(), header.c_str(), separator.c_str());
    for (size_t number = 0; const Entry& entry : matrix.entries) {
        const qp_table& table = *entry.table;
        std::string line = formatted("%-10s %2zu %2d %3d %3d |", table.name.c_str(), ++number, table.step, table.cost,
                                     is_handled(entry) ? kHandledLevel : static_cast<int>(entry.level));
        for (const Dependency strength : entry.row) line += formatted(" %2d |", static_cast<int>(strength));
        qp_log(0, "%s\n", line.c_str());
    }
    qp_log(0, "%s\n", separator.c_str());
}

/// Brings the levels up to date. Gives the lowest, or nothing when every table has its step.
std::optional<Dependency> qp_dependency_levels(qp_matrix& matrix) {
    std::optional<Dependency> lowest;
    for (Entry& entry : matrix.entries) {
        if (is_handled(entry)) continue;
        // A table's level is its strongest dependency on any table. Every row needs at least one
        // element here, which qp_build_matrix provides by sizing the rows to the number of tables.
        entry.level = std::ranges::max(entry.row);
        lowest = std::min(lowest.value_or(entry.level), entry.level);
    }
    return lowest;
}

bool qp_orderby_on_table(const qp_table& table) {
    const auto on_table = [&](const qpc_order_entry& item) {
        return item.part->column && &item.part->column->table == &table;
    };
    // An empty ORDER BY would satisfy all_of, so it is ruled out first. An item without a column
    // rules the table out.
    return !table.block.order_by.empty() && std::ranges::all_of(table.block.order_by, on_table);
}

qp_table* qp_cheapest_table(const SqlId& query, Dependency level) {
    qp_table* cheapest = nullptr;
    for (const Entry& entry : query.matrix->entries) {
        if (is_handled(entry) || entry.level != level) continue;
        qp_table& table = *entry.table;
        // The class is worked out anew on each call, because every table that gets its step turns
        // its columns into known values and may make a key of the remaining tables usable.
        qc_search_class(query.conditions_of(table.block), table);
        if (!cheapest || table.cost < cheapest->cost) {
            cheapest = &table;
        } else if (table.cost == cheapest->cost && qp_orderby_on_table(table)) {
            if (qp_tracing(kQpTraceMatrix)) {
                qp_log(0, "Order by defined on table %s; handle this table first\n", table.name.c_str());
            }
            cheapest = &table;
        }
    }
    return cheapest;
}

void qp_handle_table(qp_matrix& matrix, qp_table& table, int16_t step) {
    table.flags |= kTableOrdered;
    table.step = step;
    const size_t column = number_of(matrix, &table);
    // Clears what the other tables wanted from this one. Their levels stay as they were until
    // qp_dependency_levels runs again.
    for (Entry& entry : matrix.entries) entry.row[column] = Dependency::kNone;
    qp_print_matrix(matrix, "New Matrix after handling Table: " + table.name);
}

const char* strength_text(Dependency strength) {
    switch (strength) {
        case Dependency::kReference: return "Refers to";
        case Dependency::kSubquery: return "Subquery";
        case Dependency::kCompnr: return "Compnr";
        default: return "Fixed order";
    }
}

/// The numbers of the tables on a cycle of dependencies that are at least as strong as `level`, the first one again at
/// the end. Each table that is left has such a dependency, so following them must lead to a table seen before.
std::vector<size_t> qp_find_cycle(const qp_matrix& matrix, Dependency level) {
    const auto starts = [level](const Entry& entry) { return !is_handled(entry) && entry.level == level; };
    std::vector<size_t> path = {number_of(matrix, std::ranges::find_if(matrix.entries, starts)->table)};
    for (;;) {
        const std::vector<Dependency>& row = matrix.entries[path.back()].row;
        // Columns of handled tables are cleared, so the walk only meets tables that are left. With
        // dependencies 0 to 2, 2 to 1 and 1 to 2, the path grows to 0, 2, 1, 2; the result starts
        // at the first visit of 2 and is 2, 1, 2, without the lead-in 0.
        const auto edge = std::ranges::find_if(row, [level](Dependency strength) { return strength >= level; });
        path.push_back(static_cast<size_t>(edge - row.begin()));
        const auto first_visit = std::ranges::find(path, path.back());
        if (first_visit != path.end() - 1) return {first_visit, path.end()};
    }
}

void qp_report_cross_dependency(const SqlId& query, Dependency level) {
    const std::vector<Entry>& entries = query.matrix->entries;
    std::string report = "Unsupported cross dependency detected in query:";
    qp_error("%s", report.c_str());
    if (!query.text.empty()) report += "\n" + query.text;
    const std::vector<size_t> cycle = qp_find_cycle(*query.matrix, level);
    // Neighbours in the cycle are dependent and dependency. As its first table is repeated at the
    // end, the last pair closes the circle without special treatment.
    for (size_t i = 1; i < cycle.size(); ++i) {
        const Entry& dependent = entries[cycle[i - 1]];
        const std::string line =
            formatted("Table %s depends on table %s (%s)", dependent.table->name.c_str(),
                      entries[cycle[i]].table->name.c_str(), strength_text(dependent.row[cycle[i]]));
        qp_error("%s", line.c_str());
        report += "\n" + line;
    }
    qdm_fail(E_QDM_BAD_QUERY, "SQL cross dependency", "%s", report.c_str());
}

/// The tables without dependencies share a step. When there are none, the cheapest that has only weak ones goes alone.
bool qp_order_matrix(SqlId& query) {
    qp_matrix& matrix = *query.matrix;
    int16_t step = 0;
    while (const std::optional<Dependency> level = qp_dependency_levels(matrix)) {
        ++step;
        if (*level >= Dependency::kReference) {
            qp_report_cross_dependency(query, *level);
            return false;
        }
        // Levels are not refreshed inside this loop. If B depends only on A, then A gets step 1,
        // and B, though its row is now clear, still has its old level and gets step 2 in the next
        // round.
        while (qp_table* table = qp_cheapest_table(query, *level)) {
            qp_handle_table(matrix, *table, step);
            // Passing over a weak dependency may free other tables, so the levels are worked out
            // again after one table.
            if (*level != Dependency::kNone) break;
        }
    }
    return true;
}

}  // namespace

std::optional<qp_matrix> qp_build_matrix(const qp_query& query) {
    qp_matrix matrix;
    for (const qp_select* block : query.blocks) {
        for (qp_table* table : block->tables) {
            // A provisional step in block order, replaced when the table is handled.
            table->step = static_cast<int16_t>(matrix.entries.size());
            matrix.entries.push_back({table, {}});
        }
    }
    if (matrix.entries.size() == 1) {
        // A lone table gets its final step at once and no matrix, which makes the planner skip the
        // ordering.
        matrix.entries.front().table->step = 1;
        return std::nullopt;
    }
    for (Entry& entry : matrix.entries) entry.row.resize(matrix.entries.size());
    for (const qp_depend& dependency : query.dependencies) qp_add_dependency(matrix, dependency);
    return matrix;
}

void qp_add_dependency(qp_matrix& matrix, const qp_depend& dependency) {
    if (qp_tracing(kQpTraceMatrix)) {
        qp_log(0, "Table '%s' depends on '%s' val %d\n", dependency.dependent->name.c_str(),
               dependency.on->name.c_str(), static_cast<int>(dependency.strength));
    }
    // A table that has its step holds nobody back. Otherwise the strongest dependency between a
    // pair is kept, so the order in which they are added does not matter.
    if (dependency.on->has(kTableOrdered)) return;
    Dependency& strength =
        matrix.entries[number_of(matrix, dependency.dependent)].row[number_of(matrix, dependency.on)];
    strength = std::max(strength, dependency.strength);
}

bool qp_order_tables(SqlId& query) {
    qp_matrix& matrix = *query.matrix;
    // Steps outlast a plan, so a statement that is planned again leaves here with its order
    // unchanged.
    if (std::ranges::all_of(matrix.entries, is_handled)) return true;
    qp_print_matrix(matrix, "Initial Matrix");
    // All dependencies are collected before the first table gets its step, since qp_add_dependency
    // ignores those on tables already ordered.
    for (const Entry& entry : matrix.entries) {
        qp_tree_dependencies(matrix, query.conditions_of(entry.table->block), *entry.table);
    }
    qp_print_matrix(matrix, "After Calculating Dependencies");
    if (!qp_order_matrix(query)) return false;
    qp_print_matrix(matrix, "After Ordering Tables");
    return true;
}

}  // namespace tarv::classic
