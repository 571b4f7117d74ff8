#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "standins/postgres/cursor.h"

namespace tarv::esqllib {

enum class Isolation { kDirtyRead, kCommittedRead, kRepeatableRead };

/// One statement of the driver, in PostgreSQL's words.
struct Translation {
    enum class Kind {
        kQuery,
        kInsert,
        kUpdate,
        kDelete,
        kCreateTable,
        kCreateIndex,
        kDropTable,
        kDropIndex,
        kAlterTable,
        kLockTable,
        kStatistics,
        kBeginWork,
        kCommitWork,
        kRollbackWork,
        kIsolation,
        kLockMode,
        kAuthority,  // a grant or revoke of privileges or roles, or a role made or dropped
        kNothing,    // asks for what holds here anyway
    };

    Kind kind;
    /// Run in this order as one statement: the main one, what the objects of a dropped table or column need before
    /// it, and the triggers of a new table's BLOB columns after it.
    std::vector<std::string> before;
    std::string sql;
    std::vector<std::string> after;
    size_t markers = 0;
    bool locks = false;      // FOR UPDATE
    bool shareable = false;  // a read that FOR SHARE can lock row by row
    /// Of a shareable read of one table: the query with the row's ctid in front of its columns, and that table, so
    /// that each row can be share-locked as it is fetched.
    std::string with_row_ids, table;
    Isolation isolation = Isolation::kDirtyRead;
    /// Of a read without locks or a limit that asks for the rows behind one of its own, the column of the select list
    /// that each marker is compared with (`call_level::markers_behind_a_row`); empty for any other statement.
    std::vector<int> markers_behind;
    /// Of a read of one table without locks or a limit in an order of its select list's numbers, how its cursor reads
    /// it: in ever larger pages from the last key on, as FETCH comes to them (the row's ctid behind the columns where
    /// `with_row_ids` has it). Nothing for any other, whose OPEN reads all of its rows.
    std::optional<postgres::Query> query;
    /// Of SET LOCK MODE, in milliseconds: 0 waits as long as it takes.
    int lock_wait = 1;

    bool is_change() const { return kind == Kind::kInsert || kind == Kind::kUpdate || kind == Kind::kDelete; }
    bool is_definition() const {
        return (kind >= Kind::kCreateTable && kind <= Kind::kStatistics) || kind == Kind::kAuthority;
    }
};

/// `sql` is UTF-8: one statement, a ";" at its end allowed. Nothing for one that the driver would not write. Offered
/// beside the runtime, for the fuzzer of the driver's native SQL.
TARV_EXPORT std::optional<Translation> translate(std::string_view sql);

/// What a database's schema holds besides its tables: the dialect's functions and the row of its marks.
TARV_EXPORT std::string database_schema(const std::string& schema);

/// What the connection of the database's owner, or of an administrator, to the database whose schema is `schema`
/// (quoted) runs first: the group that an earlier release made the database's DBA by membership in the role that owns
/// it, such as the environment's own account, holds the DBA's rights on the database instead, and is no member of the
/// owner, whose rights over roles and databases it would have. Another member, such as the DBA of another database,
/// is left for that database. Nothing changes for any other connection.
TARV_EXPORT std::string dba_members_converted(const std::string& schema);

}  // namespace tarv::esqllib
