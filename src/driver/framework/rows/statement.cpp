/*
 * Takes an SQL statement through its life: open describes columns and conditions to the SQL layer,
 * execute binds the value buffers, fetch fills a row image, break ends the reading and close gives
 * up the cursor. Bits in `state` guard this order, and a call out of turn gives an internal error.
 * The request points to descriptors inside the dbs_stmt, so an open statement must not be moved.
 * For multi-language selects, three functions walk the same columns to describe outputs, set their
 * addresses and read the language codes, and they must keep to one order.
 */
#include "driver/framework/rows/statement.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/rows/languages.h"
#include "driver/framework/server/table.h"
#include "env/texts/data_languages.h"
#include "util/multi_language.h"

namespace tarv::driver {
namespace {

constexpr uint32_t kAnyValues = kStmtListedValues | kStmtAllValues | kStmtAddValues;
constexpr uint32_t kAnyWhere = kStmtListedWhere | kStmtAllWhere;

DbStatus wrong_state(const dbs_stmt& statement, const char* complaint) {
    dbs_begin_internal_error(Condition::kUnexpected, {Octal{statement.state}});
    dbs_mesg_printf("\nStatement %s.", complaint);
    return dbs_status(dbs_mesg_flush());
}

bool writes_values(StatementKind kind) {
    return kind == StatementKind::kInsert || kind == StatementKind::kUpdate;
}

// An option that refers to a list needs that list filled, and an insert or update needs listed or
// complete values. `n_where_last` may not exceed the listed conditions, because `describe` takes
// that many entries from the end of the binds, which is undefined on a shorter span.
bool is_consistent(const dbs_stmt& statement) {
    const uint32_t options = statement.options;
    return !((options & kStmtListedWhere) && statement.where_cols.empty()) &&
           !((options & kStmtListedValues) && statement.value_cols.empty()) &&
           !((options & kStmtListedSelect) && statement.select_cols.empty()) &&
           !(writes_values(statement.kind) && !(options & (kStmtListedValues | kStmtAllValues))) &&
           statement.n_where_last <= statement.where_cols.size();
}

// Makes one entry per column, without a value address yet. The entries point to the dictionary's
// columns, which must stay in place while the statement is open.
qdb_var_list dbs_stmt_make_binds(const dbs_dd& dd, ColumnList listed, bool all_columns, uint32_t flags) {
    qdb_var_list binds{.entries = std::vector<qdb_var>(all_columns ? dd.columns.size() : listed.size()), .rows = 1};
    for (size_t i = 0; i < binds.entries.size(); ++i) {
        binds.entries[i].column = all_columns ? &dd.columns[i] : listed[i];
        binds.entries[i].flags = flags;
    }
    return binds;
}

// A row image is addressed by column offset. Otherwise the values lie packed in list order:
// columns of 32 and 1 bytes are found at positions 0 and 32, wherever they are in the row.
// Addresses are stored, not values, so the buffer must last until the execution is done.
void dbs_stmt_bind_buffer(qdb_var_list& binds, const char* values, bool row_image) {
    // Without a buffer the entries keep the addresses they had, which suits statements that have
    // no values of this sort.
    if (!values) return;
    size_t position = 0;
    for (qdb_var& entry : binds.entries) {
        entry.value = values + (row_image ? entry.column->offset : position);
        position += entry.column->size;
    }
}

void add_define(qdb_array_spec& defines, const dbs_column& column, int language) {
    qdb_output& entry = defines.entries.emplace_back();
    entry.column = &column;
    entry.language = language;
}

/// For each language: the parts of the value, and then its translation indicator.
void add_language_defines(dbs_stmt& statement, const dbs_column& column) {
    for (int language = 0; language < column.depth; ++language) {
        // The base language comes from the table's own column, the others from the matching column
        // of the shadow table.
        const dbs_column& stored = language == 0 ? column : *column.mlf_shadow;
        for (const dbs_column& part : dbs_col_parts(stored)) add_define(statement.defines, part, language);
        add_define(statement.defines, *stored.mlf_trin, language);
        // Reserves room for one code per language. The string must not grow once addresses into it
        // have been handed out, so its full length is settled while the statement is opened.
        statement.language_codes.append(kLanguageCodeLength, ' ');
    }
}

// The list has priority over kStmtFirstColumn, and without either option the whole dictionary is
// selected. Defines keep pointers into whichever span is returned, so `select_cols` must not
// change while the statement is open.
std::span<const dbs_column> selected_columns(const dbs_stmt& statement) {
    if (statement.options & kStmtListedSelect) return statement.select_cols;
    const std::span<const dbs_column> all = statement.request.dd->columns;
    return statement.options & kStmtFirstColumn ? all.first(1) : all;
}

bool in_all_languages(const dbs_stmt& statement, const dbs_column& column) {
    return (statement.options & kStmtAllLanguages) && column.has(kColMlf);
}

void dbs_stmt_make_defines(dbs_stmt& statement) {
    for (const dbs_column& column : selected_columns(statement)) {
        if (!in_all_languages(statement, column)) {
            // Multi-language columns without kColBase get no output of their own here; the base
            // column brings in its parts and the indicator.
            add_define(statement.defines, column, 0);
        } else if (column.has(kColBase)) {
            add_language_defines(statement, column);
        }
    }
    statement.defines.array_size = statement.options & kStmtOneRow ? 1 : 0;
}

// Must step through the outputs exactly as `dbs_stmt_make_defines` created them. A column of depth
// 2 with two parts takes six entries: two parts and a code for language 0, then the same for
// language 1. The shadow column therefore needs as many parts as the base column.
void dbs_stmt_define_buffer(dbs_stmt& statement, char* row) {
    auto entry = statement.defines.entries.begin();
    char* code = statement.language_codes.data();
    for (const dbs_column& column : selected_columns(statement)) {
        if (!in_all_languages(statement, column)) {
            entry++->data = row + column.offset;
        } else if (column.has(kColBase)) {
            for (int language = 0; language < column.depth; ++language, code += kLanguageCodeLength) {
                // A language without a shadow row comes as NULL.
                std::fill_n(row + slot_offset(column, language), column.element, ' ');
                std::ranges::copy(kUndeterminedLanguageCode, code);
                for (const dbs_column& part : dbs_col_parts(column)) entry++->data = row + slot_offset(part, language);
                entry++->data = code;
            }
        }
    }
}

// Used when just the base language was selected: slot 0 is valid, and the others are overwritten
// as one block, texts and indicators together. A depth of 3 with 40 bytes per text gives 2 * 41 =
// 82 bytes.
void mark_other_languages_absent(const dbs_column& column, char* row) {
    row[indicator_offset(column, 0)] = kMlvValid;
    char* const others = row + slot_offset(column, 1);
    const int size = (column.depth - 1) * (column.element + 1);
    std::fill_n(others, size, '\xff');
    dbs_log_trace("\nAfter fetch operation set %d bytes to 0xFF (at %p)", size, static_cast<void*>(others));
}

void fill_indicators(const dbs_stmt& statement, char* row) {
    // Codes are used up in the order in which they were reserved. Columns read in the base
    // language alone have none reserved, so they must not take any from the front.
    std::string_view codes = statement.language_codes;
    for (const dbs_column& column : selected_columns(statement)) {
        if (!column.has(kColMlf) || !column.has(kColBase)) continue;
        if (!in_all_languages(statement, column)) {
            mark_other_languages_absent(column, row);
            continue;
        }
        for (int language = 0; language < column.depth; ++language, codes.remove_prefix(kLanguageCodeLength)) {
            row[indicator_offset(column, language)] = indicator_of_code(codes.substr(0, kLanguageCodeLength), language);
        }
    }
}

// An exclusive lock wins if both lock options are set. A shared lock is expressed as a select for
// update with an additional flag.
uint32_t select_flags(uint32_t options) {
    const uint32_t languages = options & kStmtAllLanguages ? kSelectAllLanguages : 0u;
    if (options & kStmtLock) return languages | kSelectForUpdate;
    return options & kStmtSharedLock ? languages | kSelectForUpdate | kSelectSharedLock : languages;
}

// Fills the request with addresses of the statement's own members and of the table's session and
// dictionary, so these must all stay where they are until the statement is closed.
void describe(dbs_table& table, dbs_stmt& statement) {
    const uint32_t options = statement.options;
    const uint32_t stored = writes_values(statement.kind) ? kBindStored : 0u;
    dbs_sql_request& request = statement.request;
    request = {.kind = statement.kind, .session = &table.session, .dd = &table.dd};
    if (statement.kind == StatementKind::kSelect) {
        dbs_stmt_make_defines(statement);
        request.output = &statement.defines;
        request.select_flags = select_flags(options);
    } else if (options & kAnyValues) {
        statement.value_binds = dbs_stmt_make_binds(table.dd, statement.value_cols, options & kStmtAllValues,
                                                    stored | (options & kStmtAddValues ? kBindIncrement : 0u));
        if (statement.kind == StatementKind::kInsert) statement.value_binds.rows = 0;
        request.values = &statement.value_binds;
    }
    if (options & kAnyWhere) {
        statement.where_binds = dbs_stmt_make_binds(table.dd, statement.where_cols, options & kStmtAllWhere, 0);
        // The conditions to be negated are the last ones in the list: with three columns and
        // `n_where_last` of 1, the first two are compared as usual and the third is negated.
        for (qdb_var& entry : std::span(statement.where_binds.entries).last(statement.n_where_last)) {
            entry.flags |= kBindNegated;
        }
        request.where = &statement.where_binds;
    }
}

void forget_descriptors(dbs_stmt& statement) {
    statement.where_binds = {};
    statement.value_binds = {};
    statement.defines = {};
    statement.language_codes.clear();
}

}  // namespace

// Checks come before anything is built, so a rejected statement is left unchanged and not opened.
DbStatus dbs_stmt_open(dbs_table& table, dbs_stmt& statement) {
    if (statement.state & kStmtOpened) return wrong_state(statement, "already opened");
    if (!is_consistent(statement)) {
        return dbs_status(dbs_internal_error(
            Condition::kUnexpected,
            {static_cast<int64_t>(statement.kind), Octal{statement.options}, std::ssize(statement.where_cols),
             std::ssize(statement.value_cols), std::ssize(statement.select_cols)}));
    }
    // Added values need the values to add.
    const uint32_t values = statement.options & kAnyValues;
    if (statement.kind != StatementKind::kSelect && values != 0 && !(values & ~kStmtAddValues)) {
        return dbs_status(dbs_internal_error(Condition::kUnexpected, {Octal{values}}));
    }
    describe(table, statement);
    statement.cursor = dbs_sql_open_cursor(statement.request);
    if (!statement.cursor) {
        // The failure is picked up before the cleanup, so that nothing done there can affect it.
        // The statement stays unopened and can be opened again.
        const DbFailure failure = dbs_last_failure();
        forget_descriptors(statement);
        return failure;
    }
    statement.state |= kStmtOpened;
    return {};
}

// `where_values` and `set_values` are complete row images if the statement uses all columns, and
// packed values in list order otherwise.
DbStatus dbs_stmt_execute(dbs_stmt& statement, const char* where_values, const char* set_values, uint32_t mode) {
    if (!(statement.state & kStmtOpened)) return wrong_state(statement, "not opened before execute");
    dbs_stmt_bind_buffer(statement.where_binds, where_values, statement.options & kStmtAllWhere);
    dbs_stmt_bind_buffer(statement.value_binds, set_values, statement.options & kStmtAllValues);
    // A failed execution has no rows to fetch, but may need its break.
    statement.state = kStmtOpened;
    int32_t row_count = 0;
    if (DbStatus status = dbs_status(dbs_sql_exec_cursor(*statement.cursor, mode, row_count)); !status) return status;
    statement.state |= kStmtExecuted;
    const bool changes_rows = statement.kind == StatementKind::kUpdate || statement.kind == StatementKind::kDelete;
    // An update or delete that matches no row is reported as a missing record, which callers can
    // choose to ignore. The statement counts as executed all the same.
    return changes_rows && row_count == 0 ? DbStatus(DbFailure{E_QDM_NO_RECORD}) : DbStatus();
}

// The end of the rows arrives as a failure as well, so callers loop until a fetch fails and then
// look at the error.
DbStatus dbs_stmt_fetch(dbs_stmt& statement, char* row) {
    if (!(statement.state & kStmtExecuted)) return wrong_state(statement, "not executed before fetch");
    // Addresses are set anew for each fetch, so the caller may pass a different buffer every time.
    if (statement.request.output) dbs_stmt_define_buffer(statement, row);
    if (DbStatus status = dbs_status(dbs_sql_fetch_cursor(*statement.cursor)); !status) return status;
    // Has to follow the fetch, since the indicators are worked out from the language codes that it
    // delivers.
    if (statement.request.dd->n_mlf > 0) fill_indicators(statement, row);
    statement.state |= kStmtFetched;
    return {};
}

// A repeated break succeeds without reaching the cursor. The bit is set only after success, so a
// break that failed can be tried again.
DbStatus dbs_stmt_break(dbs_stmt& statement) {
    if (!(statement.state & kStmtOpened)) return wrong_state(statement, "not opened before break");
    if (statement.state & kStmtBroken) return {};
    if (DbStatus status = dbs_status(dbs_sql_break_cursor(*statement.cursor)); !status) return status;
    statement.state |= kStmtBroken;
    return {};
}

// Closes the cursor while the descriptors that its request points to still exist, and then drops
// them. The opened bit is cleared even if closing fails, so a second close is refused, but the
// statement can be opened again.
DbStatus dbs_stmt_close(dbs_stmt& statement) {
    if (!(statement.state & kStmtOpened)) return wrong_state(statement, "not opened before close");
    const DbStatus status = dbs_status(dbs_sql_close_cursor(statement.cursor));
    forget_descriptors(statement);
    statement.state &= kStmtBroken;
    return status;
}

}  // namespace tarv::driver
