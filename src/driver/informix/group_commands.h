#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/framework/dictionary/dictionary.h"
#include "driver/informix/records.h"

// The group user owns the tables: DDL and table maintenance run on the group's connection, number 1, in a transaction
// of the group's own. The standard statements of the session and group commands are one table of texts.

namespace tarv::driver {

/// The codes of the standard statements.
enum class StatementCode : int32_t {
    kCreateTable = 1,
    kDropTable = 2,
    kLockTable = 3,  // in exclusive mode, for the lock modes 2, 4 and 8
    kDeleteRows = 4,
    kCreateIndex = 5,
    kDropIndex = 6,
    kCommitWork = 7,
    kRollbackWork = 8,
    kBeginWork = 9,
    kCountRows = 10,
    kGrantRights = 11,
    kLockWait = 12,
    kRevokePublic = 13,
    kClearReferences = 14,
};

/// What a statement's text is made of; each code reads its own.
struct StatementArguments {
    const dbs_dd* dd = nullptr;
    const dbs_index* index = nullptr;  // of CREATE and DROP INDEX
    std::string table_storage;         // the table's storage parameters, of CREATE TABLE and CREATE INDEX
    std::string index_storage;         // the index's
    int32_t number = 0;                // the lock mode of LOCK TABLE, the seconds of the lock wait
    std::string user;                  // of the grant
};

/// The statement's text followed by ";\n"; empty for a lock mode that locks nothing; nothing after an internal error
/// (a code or table that the text needs and is not given).
std::optional<std::string> inf_statement_text(StatementCode code, const StatementArguments& arguments);

/// Makes the group's connection current, logging on as the group first where it is not yet: 0, or -1 with the
/// current connection unknown. Nothing to do on the shared connection.
int inf_use_group_connection(const inf_session& session);

/// Runs a standard statement on the group's connection, which it leaves current: a commit or rollback only while the
/// database is ANSI or the group's transaction is open, a "begin work" only while it is not, any other always. A
/// "begin work" opens the group's transaction, a commit or rollback ends it. 0, or -1 with the mapped error.
int inf_group_command(StatementCode code, const inf_session& session, const StatementArguments& arguments = {});

}  // namespace tarv::driver
