/*
 * Judges whether a table change can be done with plain DB2 statements and, outside check mode,
 * carries it out. db2_alter_table asks AlterCommandIsPossible first, then drops indexes, adds
 * columns, fills new shadow columns and creates indexes, stopping at the first failure. The steps
 * send their SQL through db2_exec_ddl, which works on the server's shared group connection and
 * commits or rolls back after the statement, so a later failure leaves earlier steps committed.
 * Failures travel as a negative result with the cause in dbs_errno.
 */
#include "driver/db2/alter_table.h"

#include "driver/common/log.h"
#include "driver/db2/calls/messages.h"
#include "driver/db2/ddl_text.h"
#include "driver/db2/session.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr int32_t kIndexNotCreated = 114;

int db2_exec_ddl(const std::optional<std::string>& sql) {
    if (!sql) return db2_fail();
    db2_connection& group = db2_get_server().group;
    group.has_work = true;
    if (db2_exec_immediate(group, *sql) == 0) return db2_end_tran(group, TransactionEnd::kCommit);
    // Lower numbers are errors that callers may expect and act on, as drop_indexes does with a
    // missing index, so only native DB2 errors are logged with their SQL.
    if (dbs_errno >= kNativeErrorBase) {
        db2_log_fatal_sql(*sql);
        dbs_mesg_begin();
        dbs_mesg_printf("\nExecute failed.");
        dbs_mesg_end();
    }
    // Callers decide by dbs_errno after a failure, so the rollback must not replace the
    // statement's own error.
    const KeepErrno keep;
    db2_end_tran(group, TransactionEnd::kRollback);
    return -1;
}

/// Runs `alter table ... [not] volatile` between the two trace lines of its operation.
int alter_volatility(const char* in, const std::string& table, const char* clause, const char* out) {
    dbs_log_trace("%s", in);
    const int result = db2_exec_ddl("alter table " + table + clause);
    dbs_log_trace("%s", out);
    return result;
}

/// What is possible is also atomic: only a translation indicator would not be, and that cannot be added.
AlterResult AlterCommandIsPossible(const dbs_alter& alter) {
    if (!alter.drop_columns.empty() || !alter.modify_columns.empty()) return AlterResult::kNotPossible;
    for (const dbs_alter::Added& added : alter.add_columns) {
        const std::optional<bool> fits = db2_default_fits(added);
        if (!fits) return AlterResult::kError;
        if (!*fits) return AlterResult::kNotPossible;
        if (added.column->has(kColTrin)) {
            dbs_log_trace("\nAlterCommandIsPossible: not possible because a TRIN column is added");
            return AlterResult::kNotPossible;
        }
    }
    return AlterResult::kOk;
}

int drop_indexes(const dbs_alter& alter) {
    for (const dbs_index* index : alter.drop_indexes) {
        if (db2_exec_ddl(db2_drop_index_text(*alter.old_dd, *index)) == 0) continue;
        // An index that is already gone counts as dropped: the error is cleared and the loop goes
        // on. With another error the loop ends, and the drops before it stay.
        if (dbs_errno != E_QDM_NO_TABLE) return -1;
        dbs_log_trace("\nNo key error ignored.");
        dbs_errno = 0;
    }
    return 0;
}

int add_columns(const dbs_alter& alter) {
    if (alter.add_columns.empty()) return 0;
    const std::string head = "alter table " + alter.old_dd->phys_name;
    std::string sql = head;
    for (const dbs_alter::Added& added : alter.add_columns) {
        const std::optional<std::string> text = db2_add_column_text(added);
        if (!text) return -1;
        sql += *text;
    }
    if (db2_exec_ddl(sql) < 0) return -1;
    // The default was needed to give existing rows a value while the column was added. It is
    // dropped once that statement is committed; BLOB columns are passed over.
    for (const auto& [column, value] : alter.add_columns) {
        if (column->type == ValueType::kBlob) continue;
        if (db2_exec_ddl(head + formatted(" alter column %s drop default", column->db_name.c_str())) < 0) return -1;
    }
    return 0;
}

/// A column that is new in a shadow table starts with the text of the base language.
int populate_shadow_columns(const dbs_alter& alter) {
    const std::optional<std::string> fill = dbs_alter_language_fill(alter);
    if (!fill) return 0;
    const int result = db2_exec_ddl(*fill);
    // An update that finds no row reports end of file, which is no failure here, so the error is
    // cleared and 0 returned.
    return result < 0 && dbs_errno == E_QDM_END_OF_FILE ? dbs_errno = 0 : result;
}

int add_indexes(const dbs_alter& alter) {
    for (const dbs_index* index : alter.add_indexes) {
        if (db2_exec_ddl(db2_create_index_text(*alter.new_dd, *index)) == 0) continue;
        return dbs_errno == E_QDM_NO_TABLE ? -1 : dbs_fail(kIndexNotCreated);
    }
    return 0;
}

}  // namespace

AlterResult db2_alter_table(dbs_session& session, const dbs_alter& alter, AlterMode mode) {
    dbs_log_trace("\nIn db2_alter_table");
    const AlterResult possible = AlterCommandIsPossible(alter);
    if (possible != AlterResult::kOk || mode == AlterMode::kCheck) return possible;
    // The order matters: a new index may name a column that add_columns has just made. Drop texts
    // come from the old dictionary entry, create texts from the new one.
    if (!db2_group_connection(session) || drop_indexes(alter) < 0 || add_columns(alter) < 0 ||
        populate_shadow_columns(alter) < 0 || add_indexes(alter) < 0) {
        return AlterResult::kError;
    }
    dbs_log_trace("\nOut db2_alter_table");
    return AlterResult::kOk;
}

bool db2_column_change_is_modification(const dbs_column& old_column, const dbs_column& new_column) {
    // A char is bound as a two-byte integer, as a short is, so char to short is no modification,
    // whatever the sizes. Short to char does count, because the types differ.
    const bool both_small = old_column.type == ValueType::kChar && new_column.type == ValueType::kShort;
    return !both_small && (old_column.type != new_column.type || old_column.size != new_column.size);
}

int db2AlterTableVolatile(const std::string& table) {
    return alter_volatility("\nIn db2AlterTableVolatile", table, " volatile", "\nOut db2AlterTableVolatile");
}

int db2AlterTableNotVolatile(const std::string& table) {
    return alter_volatility("\nIn db2AlterTableNotVolatile", table, " not volatile", "\nOut db2AlterTableNotVolatile");
}

}  // namespace tarv::driver
