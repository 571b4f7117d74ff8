/*
 * Carries out the driver's cursor calls on an SQLite database in memory. Opening a cursor lets the
 * generator write the statement and prepares it, executing binds the variables, and each fetch
 * steps to one row and converts it into the cursor's outputs. The prepared statement hangs on the
 * cursor as its layer data, which is where the later calls find it. A select has to be broken off
 * before it is executed again, because only that resets the statement. Tests can read the prepared
 * texts and the count of open cursors, and can make breaking off fail.
 */
#include "driver/query/sqlite_layer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "driver/common/errors.h"
#include "driver/common/server_property.h"
#include "driver/framework/query/column_values.h"
#include "driver/framework/query/tree_walk.h"
#include "driver/framework/sql/generator.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

// Owns the statement of one cursor and finalizes it when the cursor's layer data is destroyed.
// After a failed prepare the pointer is still null, which sqlite3_finalize accepts.
struct Prepared : LayerData {
    ~Prepared() override { sqlite3_finalize(statement); }
    sqlite3_stmt* statement = nullptr;
};

// The cast is unchecked: it holds for cursors that come from open_cursor, which gives each of them
// a Prepared.
sqlite3_stmt* statement_of(const dbs_sql_cursor& cursor) {
    return static_cast<Prepared&>(*cursor.layer_data).statement;
}

/// Raw values are kept as text, without the zero bytes that fill them.
bool is_stored_as_text(ValueType type) {
    return is_text(type) || type == ValueType::kRaw;
}

// Fills in only the type and the size, for the conversions between values and bytes that want a
// column.
dbs_column column_of(const ValueDescription& value) {
    dbs_column column;
    column.type = value.type();
    column.size = value.size();
    return column;
}

// Brings a variable into one form for bind. Null is settled first, before the value's bytes are
// looked at; a variable that is not native is read as a column's bytes, and a native one as a C++
// value.
qp_value value_of(const qdb_var& variable) {
    if (variable.flags & kBindNull) return qp_value::null();
    if (!(variable.flags & kBindNative)) {
        return define_operand(column_of(variable), {variable.value, static_cast<size_t>(variable.size())}).value();
    }
    // The text ends at its first zero byte or at the variable's size, whichever comes first.
    if (is_stored_as_text(variable.type()))
        return qp_value::of(std::string_view(variable.value).substr(0, variable.size()));
    // A held-as flag turns round what the type suggests. A kLong with kBindHeldAsDouble gives
    // false != true, so a double is read; a kDouble with kBindHeldAsLong gives true != true, so an
    // int32_t is read.
    const bool is_real =
        is_floating(variable.type()) != ((variable.flags & (kBindHeldAsLong | kBindHeldAsDouble)) != 0);
    return is_real ? qp_value::of(qp_double{load_native<double>(variable.value)})
                   : qp_value::of(load_native<int32_t>(variable.value));
}

// Markers count from 1. Texts lose their trailing blanks, since SQLite's default comparison would
// tell "ab" from "ab  ". SQLITE_TRANSIENT makes SQLite copy the bytes, so the value need not
// outlive the call. Kinds without a case of their own are bound as NULL.
void bind(sqlite3_stmt* statement, int marker, const qp_value& value) {
    const std::string_view text = without_trailing_blanks(value.text);
    switch (value.kind) {
        case QpCode::kLong: sqlite3_bind_int(statement, marker, value.integer); break;
        case QpCode::kDouble: sqlite3_bind_double(statement, marker, value.real.value); break;
        case QpCode::kString:
            sqlite3_bind_text(statement, marker, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        default: sqlite3_bind_null(statement, marker);
    }
}

// Returns false when the row cannot be delivered, which fetch_cursor turns into the end of the
// set; a NULL does so only for an output with null_ends_set.
bool deliver(sqlite3_stmt* statement, int number, qdb_output& output) {
    // The type is asked before the value is read, as SQLite leaves it undefined after a
    // conversion.
    output.state = sqlite3_column_type(statement, number) == SQLITE_NULL ? ValueState::kNull : ValueState::kLoaded;
    if (output.state == ValueState::kNull) return !output.null_ends_set;
    // Numbers of every type are read as a double, which holds each 32-bit integer exactly;
    // build_key then brings them to the output's type and size.
    const qp_value value = is_stored_as_text(output.type())
                               ? qp_value::of(reinterpret_cast<const char*>(sqlite3_column_text(statement, number)))
                               : qp_value::of(qp_double{sqlite3_column_double(statement, number)});
    return build_key(value, column_of(output), {output.data, static_cast<size_t>(output.size())});
}

}  // namespace

SqliteLayer::SqliteLayer() {
    sqlite3_open(":memory:", &database_);
    // These properties belong to the process and are not put back here; DriverGlobals saves and
    // restores them.
    dbs_properties().bind_marker = "?";
    dbs_properties().concat_operator = "||";
    dbs_properties().sql_flags2 = kSql2AnsiOuterJoins;
}

// SQLite refuses to close a database that still has unfinalized statements, so the cursors have to
// be gone by now.
SqliteLayer::~SqliteLayer() {
    sqlite3_close(database_);
}

Rows SqliteLayer::run(const std::string& sql) {
    Rows rows;
    // The lambda captures nothing, as it must become a plain C callback, and gets the rows through
    // the void pointer. A row of 1 and NULL becomes "1,unref". Returning anything but 0 would
    // abort the statement.
    const auto add_row = [](void* all, int count, char** values, char**) {
        std::string& row = static_cast<Rows*>(all)->emplace_back();
        for (int i = 0; i < count; ++i) row.append(i == 0 ? "" : ",").append(values[i] ? values[i] : "unref");
        return 0;
    };
    EXPECT_EQ(sqlite3_exec(database_, sql.c_str(), add_row, &rows, nullptr), SQLITE_OK) << sqlite3_errmsg(database_);
    return rows;
}

std::unique_ptr<dbs_sql_cursor> SqliteLayer::open_cursor(dbs_sql_request& request) {
    auto cursor = qdb_open_cursor(request, {});
    if (!cursor) return nullptr;
    // Noted before the statement is prepared, so the text of a refused statement can be read as
    // well.
    prepared.push_back(cursor->sql);
    auto data = std::make_unique<Prepared>();
    if (sqlite3_prepare_v2(database_, cursor->sql.c_str(), -1, &data->statement, nullptr) != SQLITE_OK) {
        // A missing table is recognised by the start of SQLite's message, because its result code
        // is the general one for errors.
        dbs_errno = std::string_view(sqlite3_errmsg(database_)).starts_with("no such table") ? E_QDM_NO_TABLE : 1000;
        return nullptr;
    }
    cursor->layer_data = std::move(data);
    // Counted only after success: a cursor that failed to open has nothing to close.
    ++open_cursors;
    return cursor;
}

int SqliteLayer::exec_cursor(dbs_sql_cursor& cursor, uint32_t, int32_t& row_count) {
    sqlite3_stmt* statement = statement_of(cursor);
    // SQLite does not accept new binds on a statement that has been stepped and not reset.
    EXPECT_FALSE(sqlite3_stmt_busy(statement)) << "not broken off: " << cursor.sql;
    if (qdb_refresh_binds(cursor) < 0) return -1;
    int marker = 0;
    // The values come before the binds, and one count of markers runs through both: with two
    // values and one bind, the bind goes to marker 3.
    for (const auto& list : {cursor.values(), cursor.binds()}) {
        for (const qdb_var& variable : list) bind(statement, ++marker, value_of(variable));
    }
    // A select is left unstepped, so that the first fetch gets its first row; row_count is not
    // touched.
    if (cursor.kind() == StatementKind::kSelect) return 0;
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    row_count = sqlite3_changes(database_);
    // The reset makes the statement ready for its next execution. With break_error set, the call
    // therefore fails although the change has been made.
    return break_cursor(cursor);
}

int SqliteLayer::fetch_cursor(dbs_sql_cursor& cursor) {
    if (sqlite3_step(statement_of(cursor)) != SQLITE_ROW) return dbs_fail(E_QDM_END_OF_FILE);
    int number = 0;
    // Outputs match the result's columns by position, counted from 0, unlike the markers.
    for (qdb_output& output : cursor.outputs()) {
        if (!deliver(statement_of(cursor), number++, output)) return dbs_fail(E_QDM_END_OF_FILE);
    }
    return 0;
}

int SqliteLayer::break_cursor(dbs_sql_cursor& cursor) {
    // Fails before the reset, so a select that was being fetched stays busy.
    if (break_error != 0) return dbs_fail(break_error);
    sqlite3_reset(statement_of(cursor));
    return 0;
}

// Only counts; the statement itself goes with the cursor's layer data.
int SqliteLayer::close_cursor(dbs_sql_cursor&) {
    --open_cursors;
    return 0;
}

// The reasons for kAfterFetch are tested first, so with evaluates_conditions off even
// kRefClearUnref gets that answer instead of kNever. Both operands are searched for columns, and
// one array column on either side is enough.
OperatorSupport SqliteLayer::supports_operator(int code, qp_operand* left, qp_operand* right) {
    ColumnUses uses;
    uses.add(left);
    uses.add(right);
    const auto is_array = [](const qps_column* use) { return use->column && use->column->has(kColArray); };
    if (!evaluates_conditions || code == to_int(QpCode::kLike) || std::ranges::any_of(uses, is_array)) {
        return OperatorSupport::kAfterFetch;
    }
    return code == to_int(QpCode::kRefClearUnref) ? OperatorSupport::kNever : OperatorSupport::kInDatabase;
}

std::optional<DatabaseType> SqliteLayer::column_type(ValueType type, int32_t size) {
    return DatabaseType{static_cast<int32_t>(type), size};
}

}  // namespace tarv::driver::test
