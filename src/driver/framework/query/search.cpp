/*
 * Reads rows from the database straight into the value buffers of column uses. Binding gives each
 * use its select items and, in step with them, output entries that point into its buffer. Each
 * execution call then delivers one row: it runs the statement if no fetch is under way, fetches,
 * and works out from the fetched states which tables had no row. At the end of the rows the cursor
 * is broken off, so that the next call runs the statement again.
 */
#include "driver/framework/query/search.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/query/dumps.h"
#include "driver/framework/query/references.h"
#include "driver/framework/rows/languages.h"
#include "platform/clock.h"

namespace tarv::driver {
namespace {

using enum QpResult;

// Items and entries are added in pairs, so that one index serves for both; qs_items_of relies on
// this.
void select_column(qps_search& search, const qps_column& use, const dbs_column& column, char* data, int language) {
    search.statement.expression.items.push_back({use.table, &column, use.function, language});
    search.output.entries.push_back({{&column}, data, ValueState::kNull, language});
}

// The result of such a function has a type of its own, not the column's, so the entry names no
// column and states type and size itself.
void select_number(qps_search& search, qps_column& use) {
    const ValueType type = use.layout.type == RdsType::kDouble ? ValueType::kDouble : ValueType::kLong;
    search.statement.expression.items.push_back(use);
    search.output.entries.push_back({{nullptr, type, use.layout.size}, use.value.data()});
}

void select_parts(qps_search& search, const qps_column& use, char* data, int language) {
    // The parts fill the buffer one after another: sizes 10 and 5 go to offsets 0 and 10. Slot 0
    // reads the part itself, a higher slot its shadow.
    for (const dbs_column& part : dbs_col_parts(*use.column)) {
        select_column(search, use, language == 0 ? part : *part.mlf_shadow, data, language);
        data += part.size;
    }
}

void select_languages(qps_search& search, qps_column& use) {
    const dbs_column& column = *use.column;
    for (int slot = 0; slot < column.depth; ++slot) {
        // Each slot takes its element and one indicator byte. With an element of 30, slot 0 has
        // its text at 0 and its indicator at 30, and slot 1 has them at 31 and 61.
        char* data = use.value.data() + slot * (column.element + 1);
        select_parts(search, use, data, slot);
        // The output entry keeps a pointer to the code, so the container must not move its members
        // when it grows; a deque does not.
        auto& translation = search.translations.emplace_back(qps_search::Translation{{}, data + column.element, slot});
        select_column(search, use, slot == 0 ? *column.mlf_trin : *column.mlf_trin->mlf_shadow, translation.code.data(),
                      slot);
        // One bit for each slot: a depth of 3 sets the bits for 7.
        use.table->languages |= uint64_t{1} << slot;
    }
}

void qp_view_bind_out(qps_search& search, qps_column& use) {
    const size_t first = search.output.entries.size();
    // Tested before the column is looked at, since a number is bound without it.
    if (use.function > QpFunction::kMax) {
        select_number(search, use);
    } else if (use.column->has(kColMlf)) {
        select_languages(search, use);
    } else {
        select_parts(search, use, use.value.data(), 0);
    }
    search.bindings.push_back({&use, first, search.output.entries.size() - first});
}

// A deadline of 0 means none. Otherwise it counts in seconds of the wall clock, and the second
// itself is already late.
bool is_late(const qps_query& query) {
    return query.deadline != 0 && platform::wall_time() >= std::chrono::seconds(query.deadline);
}

DbStatus execute(qps_search& search) {
    qps_statement& statement = search.statement;
    const int32_t row_limit = search.delivers_block ? search.block.row_limit : 0;
    // The cursor is opened with the limit in its output, so a changed limit closes it and
    // prepare() opens another.
    if (std::exchange(search.output.row_limit, row_limit) != row_limit && !statement.close()) {
        return dbs_last_failure();
    }
    if (!statement.prepare()) return dbs_last_failure();
    // Set after prepare(), which may have replaced the cursor.
    statement.cursor()->deadline = search.block.query.deadline;
    const DbStatus status = dbs_status(dbs_sql_exec_cursor(*statement.cursor()));
    search.fetching = static_cast<bool>(status);
    return status;
}

/// No column of a table can be NULL, so one that is shows a row that an outer join did not find.
bool take_row(qps_search& search) {
    const auto& tables = search.statement.expression.tables;
    // Cleared before the bindings are read, as one NULL among a table's uses is enough to mark its
    // row missing.
    for (qps_table* table : tables) table->row_missing = false;
    for (const auto& [use, first, count] : search.bindings) {
        use->state = search.output.entries[first].state;
        // An aggregate may be NULL although its rows exist, so it says nothing about the table.
        if (use->state == ValueState::kNull && !use->is_aggregate()) use->table->row_missing = true;
    }
    for (const auto& [code, indicator, slot] : search.translations) {
        *indicator = indicator_of_code({code.data(), code.size()}, slot);
    }
    return std::ranges::all_of(tables, [](qps_table* table) {
        return !table->row_missing || !table->is_reference_target() || qs_perm_unref_columns(*table);
    });
}

/// Hands the query the number of a failure, when it has one.
QpResult failed(DbStatus status) {
    if (status.error() != 0) qp_set_errno(status.error());
    return kError;
}

}  // namespace

// The request points at this object's own output, so the search has to stay at its address.
qps_search::qps_search(qps_block& block, std::vector<qps_table*> tables, qp_node* where)
    : block(block), statement(block.query, StatementKind::kSelect, std::move(tables), where) {
    statement.request.output = &output;
}

// Bind before the first execution: prepare() does not look for changes in the select list, so an
// open cursor would miss uses added later.
void qp_make_bindings(qps_search& search, std::span<qps_column* const> uses) {
    for (qps_column* use : uses) qp_view_bind_out(search, *use);
    if (qp_tracing(kQpTraceDriverTree)) {
        qp_log(0, "Bind out:\n");
        for (const qps_column* use : uses) qp_dump_binding(*use, 1);
    }
}

// The use must have been bound. A binding with first 4 and count 6 gives items 4 to 9.
std::span<const qps_select_item> qs_items_of(const qps_search& search, const qps_column& use) {
    const qp_binding& binding = *std::ranges::find(search.bindings, &use, &qp_binding::use);
    return std::span(search.statement.expression.items).subspan(binding.first, binding.count);
}

QpResult qs_dexpr_execute(qps_search& search) {
    if (is_late(search.block.query)) {
        qp_set_errno(E_QDM_QUERY_TIMEOUT);
        return kError;
    }
    if (!search.fetching) {
        if (DbStatus status = execute(search); !status) return failed(status);
    }
    // A column of a missing language row is NULL, and keeps what is put here.
    for (auto& translation : search.translations) translation.code.fill(' ');
    const DbStatus fetched = dbs_status(dbs_sql_fetch_cursor(*search.statement.cursor()));
    if (fetched) return take_row(search) ? kYes : kError;
    if (fetched.error() != E_QDM_END_OF_FILE) return failed(fetched);
    // The end of the rows is no error that the query processor may take up later.
    dbs_errno = 0;
    // Breaking off also clears the fetching flag; if it fails, the caller gets an error instead of
    // the end.
    return qs_dexpr_break(search) ? kNo : failed(dbs_last_failure());
}

bool qs_dexpr_break(qps_search& search) {
    if (!std::exchange(search.fetching, false) || dbs_sql_break_cursor(*search.statement.cursor()) >= 0) return true;
    // Closing must not replace the number of the failed break, which the caller still reports.
    const KeepErrno keep;
    search.statement.close();
    return false;
}

}  // namespace tarv::driver
