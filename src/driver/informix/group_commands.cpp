#include "driver/informix/group_commands.h"

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/informix/connections.h"
#include "driver/informix/ddl_text.h"
#include "driver/informix/errors.h"
#include "driver/informix/settings.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr int32_t kGroupConnection = 1;
constexpr int32_t kUseGroupOperation = 3;

bool shared_connection() {
    return (inf_resources().inf_init & kInfSharedConnection) != 0;
}

/// The text of a code without its ending; nothing when the code needs what is not given.
std::optional<std::string> bare_text(StatementCode code, const StatementArguments& arguments) {
    const dbs_dd* dd = arguments.dd;
    const char* table = dd ? dd->phys_name.c_str() : "";
    const bool needs_table = code != StatementCode::kCommitWork && code != StatementCode::kRollbackWork &&
                             code != StatementCode::kBeginWork && code != StatementCode::kLockWait;
    if (needs_table && !dd) return std::nullopt;
    switch (code) {
        case StatementCode::kCreateTable: return inf_create_table_text(*dd, arguments.table_storage);
        case StatementCode::kDropTable: return formatted("drop table %s", table);
        case StatementCode::kLockTable: {
            const int32_t mode = arguments.number;
            if (mode != 2 && mode != 4 && mode != 8) return std::string();
            return formatted("lock table %s in exclusive mode", table);
        }
        case StatementCode::kDeleteRows: return formatted("delete from %s", table);
        case StatementCode::kCreateIndex:
            if (!arguments.index) return std::nullopt;
            return inf_create_index_text(*dd, *arguments.index, arguments.table_storage, arguments.index_storage);
        case StatementCode::kDropIndex:
            if (!arguments.index) return std::nullopt;
            return inf_drop_index_text(*dd, *arguments.index);
        case StatementCode::kCommitWork: return std::string("commit work");
        case StatementCode::kRollbackWork: return std::string("rollback work");
        case StatementCode::kBeginWork: return std::string("begin work");
        case StatementCode::kCountRows: return formatted("select count(*) from %s", table);
        case StatementCode::kGrantRights:
            return formatted("grant select, insert, update, delete on %s to %s", table, arguments.user.c_str());
        case StatementCode::kLockWait: return formatted("set lock mode to wait %d", arguments.number);
        case StatementCode::kRevokePublic: return formatted("revoke all on %s from public", table);
        case StatementCode::kClearReferences: {
            if (!dd->refcntd || !dd->refcntu) return std::nullopt;
            const char* down = dd->refcntd->db_name.c_str();
            const char* up = dd->refcntu->db_name.c_str();
            return formatted("update %s set %s = 0, %s = 0 where %s != 0 or %s != 0", table, down, up, down, up);
        }
    }
    return std::nullopt;
}

/// Whether the code is to run now, by the state of the group's transaction.
bool runs_now(StatementCode code, const inf_session& session, uint32_t flags) {
    const bool open = (flags & kInfGroupTransaction) != 0;
    switch (code) {
        case StatementCode::kCommitWork:
        case StatementCode::kRollbackWork: return session.ansi || open;
        case StatementCode::kBeginWork: return !open;
        default: return true;
    }
}

}  // namespace

std::optional<std::string> inf_statement_text(StatementCode code, const StatementArguments& arguments) {
    std::optional<std::string> text = bare_text(code, arguments);
    if (!text) {
        dbs_internal_error(Condition::kIllegal, {int64_t{static_cast<int32_t>(code)}});
        return std::nullopt;
    }
    if (!text->empty()) text->append(";\n");
    return text;
}

int inf_use_group_connection(const inf_session& session) {
    inf_server& server = *inf_server_state();
    dbs_log_trace("\nsession->sid %d curr_sid %d opr %d\n", session.sid, server.current, kUseGroupOperation);
    if (shared_connection()) return 0;
    if (!(server.flags & kInfGroupConnected)) {
        const DatabaseAccount& group = inf_accounts().group;
        if (inf_logon(group.name, group.name, group.password, nullptr, LogonMode::kGroup) != 0) {
            server.flags &= ~kInfGroupConnected;
            server.current = 0;
            return -1;
        }
        server.flags = kInfGroupConnected;
        server.group = group;
        server.current = kGroupConnection;
        return 0;
    }
    if (server.current == kGroupConnection) return 0;
    if (inf_set_connection(kGroupConnection) < 0) {
        server.current = 0;
        return dbs_fail(inf_report_last("SET_CONNECTION"));
    }
    server.current = kGroupConnection;
    return 0;
}

int inf_group_command(StatementCode code, const inf_session& session, const StatementArguments& arguments) {
    if (inf_use_group_connection(session) < 0) return -1;
    inf_server& server = *inf_server_state();
    if (!runs_now(code, session, server.flags)) return 0;
    const std::optional<std::string> text = inf_statement_text(code, arguments);
    if (!text) return -1;
    if (text->empty()) return 0;
    if (inf_execute_immediate(*text) < 0) return -1;
    // A statement of the work leaves it open; only its end closes it.
    if (code == StatementCode::kBeginWork) server.flags |= kInfGroupTransaction;
    if (code == StatementCode::kCommitWork || code == StatementCode::kRollbackWork)
        server.flags &= ~kInfGroupTransaction;
    return 0;
}

}  // namespace tarv::driver
