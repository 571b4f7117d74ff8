/*
 * Turns a dbs_alter, the difference between an old and a new table definition, into T-SQL and runs
 * it. msql_alter_table first settles whether the change can be made in place, then runs its steps
 * in a fixed order and stops at the first that fails. The text builders return nothing on failure,
 * which the steps turn into -1 while dbs_errno holds the cause. Statements that change the
 * database go through msql_exec_sql, while the catalogue lookups read on the session's own
 * connection. msql_column_needs_alter and msql_index_needs_rebuild run no SQL and just compare two
 * definitions.
 */
#include "driver/msql/alter_table.h"

#include <sqlext.h>

#include <algorithm>
#include <ctime>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/msql/ddl_text.h"
#include "driver/msql/session.h"
#include "driver/msql/settings.h"
#include "env/time/time_zone.h"
#include "text/conversion.h"
#include "text/store_mode.h"
#include "util/bytes.h"
#include "util/calendar.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using Text = std::optional<std::string>;

constexpr int32_t kIndexNotCreated = 114;
constexpr int32_t kNoStatistics = 16574;  // SQL Server's 15574
constexpr SQLLEN kStatisticsNameSize = 2078, kNameSize = 128;

bool is_text_type(ValueType type) {
    return type == ValueType::kString || type == ValueType::kRaw || type == ValueType::kTstring;
}

bool small_datatypes() {
    return msql_settings().use_small_datatypes == 1;
}

Text out_of_range() {
    dbs_errno = E_QDM_OUT_OF_RANGE;
    return std::nullopt;
}

// A lone quote would end the literal, so each one inside is doubled: it's becomes 'it''s'.
std::string msql_quote_literal(std::string_view text) {
    return "'" + replace_all(text, "'", "''") + "'";
}

// The empty date becomes 1 January 1753, the earliest day that DATETIME can hold. It is tested
// before the range, so that kNoDay is never refused as a day that is not positive.
Text date_literal(int32_t day) {
    if (day == kNoDay) return std::string("'1753-01-01'");
    const std::optional<CalendarDate> date = day > 0 ? al_days_to_date(day) : std::nullopt;
    if (!date) return out_of_range();
    return formatted("'%04d-%02d-%02d'", date->year, date->month, date->day);
}

Text time_literal(int32_t seconds) {
    if (seconds < 0) return out_of_range();
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections: second 0 gives
    // tm_year 70 and tm_mon 0, written as '1970-01-01 00:00:00'.
    const std::tm time = tz_gmtime(seconds);
    return formatted("'%04d-%02d-%02d %02d:%02d:%02d'", time.tm_year + 1900, time.tm_mon + 1, time.tm_mday,
                     time.tm_hour, time.tm_min, time.tm_sec);
}

/// N'...' holds only ASCII here: a character beyond it would need its code point, which a literal cannot carry.
Text unicode_literal(std::string_view value) {
    // The value ends at its first NUL and then loses its trailing blanks, so a value of blanks
    // alone arrives here as empty text. The last line of the function turns that into N' ', a
    // single blank.
    const std::string_view text = without_trailing_blanks(up_to_nul(value));
    const Converted<std::u16string> wide = tss_to_utf16(text);
    if (!wide.ok()) return out_of_range();
    std::string ascii;
    for (const char16_t unit : wide.text) {
        if (unit > 127) {
            msql_mesg_begin("Unicode literal");
            // Characters above U+FFFF take two UTF-16 units, both between 0xD800 and 0xDFFF. The
            // first such unit already stops the loop; the range decides nothing but which message
            // is written.
            dbs_mesg_printf(unit >= 0xD800 && unit < 0xE000
                                ? "TSS to MSQL Unicode literal can not handle suplementary characters"
                                : "TSS to MSQL Unicode literal can not handle non-ASCII characters");
            dbs_errno = E_QDM_OUT_OF_RANGE;
            msql_fail();
            return std::nullopt;
        }
        ascii += static_cast<char>(unit);
    }
    return "N" + msql_quote_literal(ascii.empty() ? " " : ascii);
}

// The length is checked after the conversion, because db_size limits the converted bytes and not
// those of the row image. Text that fits is padded to the full db_size: with db_size 5, a value of
// 2 bytes gives a literal of 5. Longer text is refused and never cut.
Text native_literal(const dbs_column& column, std::string_view value) {
    const Converted<std::string> native = tss_to_native(up_to_nul(value));
    if (!native.ok() || std::cmp_greater(native.text.size(), column.db_size)) return out_of_range();
    return msql_quote_literal(padded(native.text, column.db_size));
}

// One clause names all the columns, such as "drop column a,b", so that they go in a single
// statement. The names are views into the columns of `alter` and are joined before the function
// returns.
std::string msql_drop_columns_clause(const dbs_alter& alter) {
    std::vector<std::string_view> names;
    for (const dbs_column* column : alter.drop_columns) names.push_back(column->db_name);
    return "drop column " + join(names, ",");
}

// A NOT NULL column can be added to a table with rows only if those rows get a value, which is
// what DEFAULT supplies. Two columns give, for example, "add a INTEGER DEFAULT 0 NOT NULL,b REAL
// DEFAULT 1 NOT NULL". If one column has no definition or no literal, there is no clause at all,
// so no part of the list is added.
Text msql_add_columns_clause(const dbs_alter& alter) {
    std::vector<std::string> clauses;
    for (const dbs_alter::Added& added : alter.add_columns) {
        const Text definition = msql_column_definition(*alter.new_dd, *added.column);
        if (!definition) return std::nullopt;
        const Text value = msql_default_literal(*added.column, added.initial_value);
        if (!value) return std::nullopt;
        clauses.push_back(*definition + " DEFAULT " + *value + " NOT NULL");
    }
    return "add " + join(clauses, ",");
}

/// Runs on the group's connection, and ends its transaction either way.
int msql_exec_sql(dbs_session& session, const std::string& sql) {
    msql_connection* group = msql_group_connection(session);
    if (!group) return -1;
    // Set before the statement runs, so that the connection already counts as having open work
    // when the statement fails halfway.
    group->state |= kMsqlUncommitted;
    dbs_log_flagged(kDbsLogSql, "\nmsql_exec_sql( %s )", sql.c_str());
    int result = msql_exec_statement(*group, sql);
    // End of file here means that the statement found no rows to work on. That counts as success
    // and is committed like any other.
    if (result < 0 && dbs_errno == E_QDM_END_OF_FILE) result = dbs_errno = 0;
    if (result < 0 && dbs_errno >= kNativeErrorBase) {
        msql_log_fatal_sql(sql);
        dbs_mesg_printf("\nExec_immediate failed.");
        msql_mesg_end();
    }
    if (result == 0) return msql_end_tran(MsqlTransactionEnd::kCommit, msql_server().henv, group);
    // The rollback may set dbs_errno itself; the guard keeps the statement's error, which callers
    // such as `ignoring` and dropStatistics compare with the codes they expect.
    const KeepErrno keep;
    msql_end_tran(MsqlTransactionEnd::kRollback, msql_server().henv, group);
    return -1;
}

int traced_exec_sql(dbs_session& session, const std::string& sql) {
    dbs_log_trace("\nmsql_alter_table: SQL statement: %s", sql.c_str());
    return msql_exec_sql(session, sql);
}

/// The statistics of the table, which would keep its columns from being dropped or changed.
int dropStatistics(dbs_session& session, const std::string& table) {
    dbs_log_trace("\nEntering dropStatistics()...");
    MsqlStatement statement;
    if (msql_alloc_hstmt(msql_session_of(session).connection, statement) < 0) return -1;
    // Each buffer is one byte longer than the size given to the driver and starts out zeroed, so
    // the text read from it through c_str() ends inside the buffer.
    std::string name(kStatisticsNameSize + 1, '\0'), columns(kNameSize + 1, '\0');
    SQLLEN name_length = 0, columns_length = 0;
    int result = msql_odbc_bind_col(statement, 1, {SQL_C_CHAR, name.data(), kStatisticsNameSize, &name_length});
    if (result == 0) {
        result = msql_odbc_bind_col(statement, 2, {SQL_C_CHAR, columns.data(), kNameSize, &columns_length});
    }
    if (result == 0) result = msql_exec_direct(statement, formatted("exec sp_helpstats '%s','stats'", table.c_str()));
    if (result == 0) dbs_log_trace("\nTable '%s' has statistics...", table.c_str());
    // Each fetch overwrites `name` with the next statistics name, which is then dropped on the
    // group's connection while this result set stays open. The loop ends with a negative result in
    // every case: a failed drop, a failed fetch, or the end of the rows. The tests below turn the
    // expected ends back into 0.
    while (result == 0 && (result = msql_fetch(statement)) == 0) {
        const std::string statistics(without_trailing_blanks(name.c_str()));
        const std::string drop = formatted("DROP STATISTICS %s.%s", table.c_str(), statistics.c_str());
        result = msql_exec_sql(session, drop);
        dbs_log_trace(result == 0 ? "\ndropStatistics: drop statistics %s.%s succeeded"
                                  : "\ndropStatistics: drop statistics %s.%s failed",
                      table.c_str(), statistics.c_str());
    }
    // A table without statistics makes sp_helpstats report an error instead of returning no rows.
    // For this function that means there is nothing to do, so the error is cleared.
    if (result < 0 && dbs_errno == kNoStatistics) {
        dbs_log_trace("\nTable '%s' has no statistics...", table.c_str());
        result = dbs_errno = 0;
    }
    if (result < 0 && dbs_errno == E_QDM_END_OF_FILE) result = dbs_errno = 0;
    {
        // Freeing the handle must not hide why an earlier call failed. A failure to free counts
        // only when everything before it succeeded.
        const KeepErrno keep;
        if (msql_free_hstmt(statement) < 0 && result == 0) result = -1;
    }
    dbs_log_trace("\nLeaving dropStatistics()...");
    return result;
}

/// The name of the default constraint that SQL Server made for the column when it was added.
int msql_get_default_constraint(dbs_session& session, const std::string& table, const std::string& column,
                                std::string& name) {
    const std::string sql = formatted(
        "select obj.name from sysobjects obj,sysconstraints con, syscolumns col \t\t\t\t\t\twhere obj.parent_obj = "
        "object_id('%s') and obj.xtype = 'D' \t\t\t\t\t\tand obj.id=con.constid and con.id=col.id and col.name='%s'",
        table.c_str(), column.c_str());
    MsqlStatement statement;
    if (msql_alloc_hstmt(msql_session_of(session).connection, statement) < 0) return -1;
    std::string found(kNameSize + 1, '\0');
    SQLLEN length = 0;
    int result = msql_odbc_bind_col(statement, 1, {SQL_C_CHAR, found.data(), kNameSize, &length});
    if (result == 0) result = msql_exec_direct(statement, sql);
    if (result == 0) result = msql_fetch(statement);
    {
        const KeepErrno keep;
        if (msql_free_hstmt(statement) < 0 && result == 0) result = -1;
    }
    if (result < 0) {
        // Errors below kNativeErrorBase go back to the caller as they are. From that number on
        // they come from the database, and the log gets the query and the message the names of the
        // table and column.
        if (dbs_errno < kNativeErrorBase) return -1;
        msql_log_fatal_sql(sql);
        msql_mesg_begin();
        dbs_mesg_printf("\nGet default constraint for table %s, column %s failed.", table.c_str(), column.c_str());
        return -1;
    }
    name = without_trailing_blanks(found.c_str());
    return 0;
}

// Runs after the columns are added, when their defaults have given the existing rows their values
// and are no longer needed. A failure midway leaves the remaining constraints in place, with the
// columns already added.
int msql_drop_default_constraints(dbs_session& session, const std::string& table, const dbs_alter& alter) {
    for (const dbs_alter::Added& added : alter.add_columns) {
        std::string name;
        if (msql_get_default_constraint(session, table, added.column->db_name.c_str(), name) < 0) return -1;
        // The name goes unquoted into the ALTER TABLE below, so one that is not a plain identifier
        // would break the statement or change its meaning. It is refused before any SQL is built
        // from it.
        if (!msql_is_plain_name(name)) {
            msql_mesg_begin();
            dbs_mesg_printf("\nThe default constraint '%s' of column %s is no plain name.", name.c_str(),
                            added.column->db_name.c_str());
            return dbs_fail(E_QDM_CONFIG);
        }
        if (traced_exec_sql(session, formatted("ALTER TABLE %s DROP CONSTRAINT %s", table.c_str(), name.c_str())) < 0)
            return -1;
    }
    return 0;
}

// Decides what must not be tried in place at all, whatever the mode. A text column may grow, say
// from 10 to 20, but not shrink from 20 to 10, since existing values might not fit. The first
// obstacle found ends the check.
bool AlterCommandIsPossible(const dbs_alter& alter) {
    for (const dbs_alter::Modified& modified : alter.modify_columns) {
        if (is_text_type(modified.old_column->type) && modified.new_column->size < modified.old_column->size) {
            return false;
        }
    }
    for (const dbs_alter::Added& added : alter.add_columns) {
        if (added.column->has(kColTrin)) {
            dbs_log_trace("\nAlterCommandIsPossible: not possible because a TRIN column is added");
            return false;
        }
    }
    return true;
}

bool isAtomicAlterCommand(const dbs_alter& alter) {
    // Adding and dropping each name all their columns in one ALTER TABLE, but every modified
    // column needs a statement of its own, hence the separate limit of one. Two added columns make
    // one list and pass; one added and one dropped column make two lists and do not. Index changes
    // are not counted.
    const int lists = !alter.modify_columns.empty() + !alter.add_columns.empty() + !alter.drop_columns.empty();
    if (alter.modify_columns.size() > 1 || lists >= 2) return false;
    for (const dbs_alter::Added& added : alter.add_columns) {
        if (added.column->has(kColTrin)) {
            dbs_log_trace("\nisAtomicAlterCommand: not atomic because a TRIN column is added");
            return false;
        }
    }
    return true;
}

/// A failure that the step may meet, as the index is not there, is forgotten.
int ignoring(int result, std::initializer_list<int32_t> errors) {
    if (result < 0 && std::ranges::find(errors, dbs_errno) == errors.end()) return -1;
    dbs_errno = 0;
    return 0;
}

Text table_statement(const dbs_dd& dd, MsqlStatementKind kind, int32_t argument) {
    return msql_build_table_statement(dd, kind, argument);
}

// Uses the old definition, because the indexes in the database still have the form it describes.
int drop_indexes(dbs_session& session, const dbs_alter& alter) {
    for (const dbs_index* index : alter.drop_indexes) {
        // Index 1 may exist as a primary key constraint or as an ordinary index. Unless primary
        // keys are disabled, the constraint form is tried first and the index form follows in any
        // case. Whichever of them is missing fails with kMsqlMissingObject, which is forgiven.
        if (msql_settings().disable_primarykey == 0 && index->number == 1) {
            const Text sql = table_statement(*alter.old_dd, MsqlStatementKind::kDropPrimaryIndex, index->number);
            if (!sql || ignoring(traced_exec_sql(session, *sql), {kMsqlMissingObject}) < 0) return -1;
        }
        const Text sql = table_statement(*alter.old_dd, MsqlStatementKind::kDropIndex, index->number);
        if (!sql || ignoring(traced_exec_sql(session, *sql), {kMsqlMissingObject, E_QDM_NO_TABLE}) < 0) return -1;
    }
    return 0;
}

int drop_columns(dbs_session& session, const dbs_alter& alter) {
    if (alter.drop_columns.empty()) return 0;
    const std::string& table = alter.old_dd->phys_name;
    // SQL Server refuses to drop a column that statistics still refer to, so they have to go
    // first.
    if (dropStatistics(session, table) < 0) return -1;
    return traced_exec_sql(session, "ALTER TABLE " + table + " " + msql_drop_columns_clause(alter));
}

// The defaults serve just this one statement, so their constraints are removed as soon as it has
// succeeded. If the clause cannot be built, the table is not touched.
int add_columns(dbs_session& session, const dbs_alter& alter) {
    if (alter.add_columns.empty()) return 0;
    const std::string& table = alter.old_dd->phys_name;
    const Text clause = msql_add_columns_clause(alter);
    if (!clause || traced_exec_sql(session, "ALTER TABLE " + table + " " + *clause) < 0) return -1;
    return msql_drop_default_constraints(session, table, alter);
}

/// A column that is new in a shadow table starts with the text of the base table's column.
int populate_language_columns(dbs_session& session, const dbs_alter& alter) {
    // Needs add_columns to have run, as the update writes to the new columns. Tables that are not
    // shadows need nothing here.
    if (!alter.shadow || alter.add_columns.empty()) return 0;
    const dbs_dd& shadow = *alter.new_dd;
    const char* table = shadow.phys_name.c_str();
    const char* base = shadow.shadow->phys_name.c_str();
    dbs_log_trace("\nAlter Table: (RDBMS-specific) need to populate the added MLF columns(s): ");
    std::vector<std::string> assignments;
    for (const dbs_alter::Added& added : alter.add_columns) {
        // Added columns without a counterpart in the base table keep the initial value that
        // add_columns gave them.
        if (!added.column->mlf_shadow) continue;
        dbs_log_trace("%s ", added.column->db_name.c_str());
        // Rows of the two tables are matched by uuid. For shadow table s, base table b, column x
        // and uuid column u, the assignment reads s.x = (select b.x from b where b.u = s.u). All
        // assignments share one update.
        assignments.push_back(formatted("%s.%s = (select %s.%s from %s where %s.%s = %s.%s)", table,
                                        added.column->db_name.c_str(), base, added.column->mlf_shadow->db_name.c_str(),
                                        base, base, shadow.shadow->uuid->db_name.c_str(), table,
                                        shadow.uuid->db_name.c_str()));
    }
    if (assignments.empty()) return 0;
    return traced_exec_sql(session, formatted("update %s set ", table) + join(assignments, ", "));
}

int modify_columns(dbs_session& session, const dbs_alter& alter) {
    if (alter.modify_columns.empty()) return 0;
    const std::string& table = alter.old_dd->phys_name;
    // Done once before the loop, as it removes the statistics of the whole table and not of one
    // column.
    if (dropStatistics(session, table) < 0) return -1;
    for (const dbs_alter::Modified& modified : alter.modify_columns) {
        const Text definition = msql_column_definition(*alter.new_dd, *modified.new_column);
        if (!definition ||
            traced_exec_sql(session, "ALTER TABLE " + table + " ALTER COLUMN " + *definition + " NOT NULL") < 0) {
            return -1;
        }
    }
    return 0;
}

// Uses the new definition, whose columns exist by now. A missing table is reported as such; any
// other failure, including a statement that could not be built, becomes kIndexNotCreated.
int create_indexes(dbs_session& session, const dbs_alter& alter) {
    for (const dbs_index* index : alter.add_indexes) {
        const Text sql = table_statement(*alter.new_dd, MsqlStatementKind::kCreateIndex, index->number);
        if (sql && traced_exec_sql(session, *sql) == 0) continue;
        return dbs_errno == E_QDM_NO_TABLE ? -1 : dbs_fail(kIndexNotCreated);
    }
    return 0;
}

}  // namespace

// The checks come before any SQL: kNotPossible is returned in every mode, kNotAtomic in every mode
// but AlterMode::kNotAtomic, and kCheck then stops with kOk and the table untouched.
std::optional<AlterResult> msql_alter_table(dbs_session& session, const dbs_alter& alter, AlterMode mode) {
    dbs_log_trace("\nIn msql_alter_table");
    if (!AlterCommandIsPossible(alter)) return AlterResult::kNotPossible;
    if (mode != AlterMode::kNotAtomic && !isAtomicAlterCommand(alter)) return AlterResult::kNotAtomic;
    if (mode == AlterMode::kCheck) return AlterResult::kOk;
    // The order matters. Indexes go first, since SQL Server will not drop a column that an index
    // still uses, and they come back last, when all their columns exist in final form. New columns
    // must be there before they can be populated. The || chain skips every step after a failed
    // one.
    if (drop_indexes(session, alter) < 0 || drop_columns(session, alter) < 0 || add_columns(session, alter) < 0 ||
        populate_language_columns(session, alter) < 0 || modify_columns(session, alter) < 0 ||
        create_indexes(session, alter) < 0) {
        msql_mesg_end();
        return AlterResult::kError;
    }
    dbs_log_trace("\nOut msql_alter_table.");
    return AlterResult::kOk;
}

// Reports the changes of type or size that alter the column's SQL type. With use_small_datatypes
// at 0, char, short and long are all INTEGER, so going from one to another needs nothing, while
// short to double does. For text any change of size counts, also a smaller one, which
// AlterCommandIsPossible then refuses.
bool msql_column_needs_alter(const dbs_column& old_column, const dbs_column& new_column) {
    const ValueType to = new_column.type;
    const bool floating = to == ValueType::kFloat || to == ValueType::kDouble;
    switch (old_column.type) {
        case ValueType::kChar:
            return (small_datatypes() && (to == ValueType::kShort || to == ValueType::kLong)) || floating;
        case ValueType::kShort: return (small_datatypes() && to == ValueType::kLong) || floating;
        case ValueType::kLong:
        case ValueType::kFloat: return to == ValueType::kDouble;
        case ValueType::kString:
        case ValueType::kRaw:
        case ValueType::kTstring: return old_column.size != new_column.size;
        default: return false;
    }
}

// Compares the key columns pair by pair, up to the end of the shorter index; a different number of
// parts is not in itself a reason to rebuild. If the second of two parts is a string whose db_size
// goes from 10 to 20, the first pair passes and the second returns true.
bool msql_index_needs_rebuild(const dbs_index& old_index, const dbs_index& new_index) {
    const size_t count = std::min(old_index.parts.size(), new_index.parts.size());
    for (size_t i = 0; i < count; ++i) {
        const dbs_column& from = *old_index.parts[i];
        const dbs_column& to = *new_index.parts[i];
        switch (from.type) {
            case ValueType::kChar:
            case ValueType::kShort:
            case ValueType::kLong:
                if (small_datatypes() && from.type != to.type) return true;
                break;
            case ValueType::kFloat:
            case ValueType::kDouble:
                if (from.type != to.type) return true;
                break;
            case ValueType::kString:
            case ValueType::kRaw:
            case ValueType::kTstring:
                if (from.db_size != to.db_size) return true;
                break;
            default: break;
        }
    }
    return false;
}

// TINYINT holds 0 to 255, which matches the unsigned reading of a char in msql_default_literal, so
// the two must change together. NOT NULL is not part of the text; the callers append it. Raw and
// string types take their length from msql_column_type_text, which may yield nothing.
std::optional<std::string> msql_column_definition(const dbs_dd& dd, const dbs_column& column) {
    const bool small = msql_settings().use_small_datatypes != 0;
    const std::string name = column.db_name.c_str();
    switch (column.type) {
        case ValueType::kChar: return name + (small ? " TINYINT" : " INTEGER");
        case ValueType::kShort: return name + (small ? " SMALLINT" : " INTEGER");
        case ValueType::kLong: return name + " INTEGER";
        case ValueType::kFloat: return name + " REAL";
        case ValueType::kDouble: return name + " FLOAT";
        case ValueType::kDate:
        case ValueType::kTime: return name + " DATETIME";
        case ValueType::kBlob: return name + " VARBINARY(max)";
        case ValueType::kRaw:
        case ValueType::kString:
        case ValueType::kTstring: {
            const Text type = msql_column_type_text(dd, column);
            return type ? Text(name + " " + *type) : std::nullopt;
        }
        default: return name;
    }
}

std::optional<std::string> msql_default_literal(const dbs_column& column, std::string_view value) {
    // Integers lie in the row image with the high byte first, floating values in the machine's own
    // order. The loads do not check the length, so `value` must hold at least the bytes of its
    // type. The two bytes 01 00 of a short give 256.
    const auto integer = [&] { return load_big_endian<int32_t>(value.data()); };
    switch (column.type) {
        case ValueType::kChar: return std::to_string(static_cast<uint8_t>(value.front()));
        case ValueType::kShort: return std::to_string(load_big_endian<int16_t>(value.data()));
        case ValueType::kLong: return std::to_string(integer());
        // 38 digits are more than a float or double needs to read back as the same value. The
        // float nearest to 0.1 is written as 0.100000001490116119384765625.
        case ValueType::kFloat: return formatted("%.38G", load_native<float>(value.data()));
        case ValueType::kDouble: return formatted("%.38G", load_native<double>(value.data()));
        case ValueType::kString: return msql_quote_literal(value.substr(0, column.size));
        case ValueType::kDate: return date_literal(integer());
        case ValueType::kTime: return time_literal(integer());
        case ValueType::kRaw: return "0x" + hex_encode(value.substr(0, column.size));
        // The character set in use decides the form: an N'...' literal, or native bytes padded to
        // the column's width.
        case ValueType::kTstring: return TSSis_utft() ? unicode_literal(value) : native_literal(column, value);
        // In T-SQL a bare 0x is a binary value of length zero, so the blob starts empty and not
        // NULL.
        case ValueType::kBlob: return std::string("0x");
        default: return std::string();
    }
}

}  // namespace tarv::driver
