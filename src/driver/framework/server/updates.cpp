#include "driver/framework/server/updates.h"

#include <algorithm>
#include <utility>

#include "db/query/wire_items.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/dictionary/pending.h"
#include "driver/framework/rows/statement_cache.h"
#include "driver/framework/server/action_reader.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/server/server.h"

namespace tarv::driver {
namespace {

struct TableUpdates {
    dbs_cursor* cursor;
    ActionReader reader;
};

/// Fails with 513, and fills `missing`, while the tables or those that they refer to lack dictionaries.
DbStatus attach_tables(dbs_session& session, std::vector<TableUpdates>& tables, MissingDictionaries& missing) {
    for (const ReceivedActions& received : session.updates) {
        const auto& [name, compnr] = received.table;
        const DbResult<dbs_cursor*> cursor = dbs_lookup_table(session, name, compnr, CursorUse::kUpdate);
        if (cursor) {
            check_dd_references_complete_for_update((*cursor)->dd());
            DbResult<ActionReader> reader = ActionReader::open((*cursor)->dd(), received.rows);
            if (!reader) return reader.status();
            tables.push_back({*cursor, std::move(*reader)});
        } else if (cursor.error() == E_QDM_NO_DD) {
            fill_missing_dd(missing, name, compnr);
        } else {
            return cursor.status();
        }
    }
    if (detect_pending_dd()) {
        missing = find_missing_dds();
        dbs_log_trace("\ndbs_send_updates: find_missing_dds nr %zu", missing.size());
        return DbFailure{E_QDM_NO_DD};
    }
    return missing.empty() ? DbStatus() : DbFailure{E_QDM_NO_DD};
}

/// Of equal sequence numbers, that of the table whose name comes first.
TableUpdates* next_in_sequence(std::vector<TableUpdates>& tables) {
    const auto place = [](const TableUpdates& table) {
        return std::pair(table.reader.sequence(), table.cursor->dd().name.view());
    };
    TableUpdates* next = nullptr;
    for (TableUpdates& table : tables) {
        if (!table.reader.at_end() && (!next || place(table) < place(*next))) next = &table;
    }
    return next;
}

DbStatus replay(dbs_session& session, std::vector<TableUpdates>& tables, const ActionExecutor& execute) {
    for (TableUpdates& table : tables) {
        if (DbStatus status = table.reader.advance(); !status) return status;
    }
    while (TableUpdates* table = next_in_sequence(tables)) {
        ActionReader& reader = table->reader;
        for (int64_t sequence = reader.sequence(); !reader.at_end() && reader.sequence() == sequence; ++sequence) {
            dbs_log_trace("\n[%d] Exec Update Dub %d.", session.id, reader.sequence());
            // An audit server numbers its images by the action.
            session.action_sequence = reader.sequence();
            if (execute(*table->cursor, reader.action()) != 0) return dbs_last_failure();
            // The next action must not be blamed for what this one tolerated.
            dbs_errno = 0;
            if (DbStatus status = reader.advance(); !status) return status;
        }
    }
    return {};
}

DbStatus exec_update(int32_t session_id, std::vector<ReceivedActions> received, const ActionExecutor& execute,
                     ExeUpdateAnswer& answer) {
    dbs_log_trace("\ndbs_exec_update");
    const DbResult<dbs_session*> found = dbs_lookup_table_session(session_id);
    if (!found) return found.status();
    dbs_session& session = **found;
    // Actions that are still kept belong to a request that the client has given up.
    if (!received.empty()) session.updates = std::move(received);

    std::vector<TableUpdates> tables;
    if (DbStatus status = attach_tables(session, tables, answer.missing); !status) {
        if (status.error() != E_QDM_NO_DD) session.updates.clear();
        return status;
    }
    dbs_get_server().detail_error = {};
    Outcome outcome;
    outcome.note(replay(session, tables, execute));
    session.updates.clear();
    outcome.note(flush_array_inserts(session));
    answer.detail = std::move(dbs_get_server().detail_error);
    if (outcome.status()) return {};
    // The actions are gone, so the client must not take this for an invitation to try again.
    if (outcome.status().error() == E_QDM_NO_DD) return DbFailure{E_QDM_REF_NO_TABLE};
    return outcome.status();
}

}  // namespace

std::optional<std::vector<ReceivedActions>> dbs_receive_updates(al_stream& in, uint16_t table_count) {
    std::vector<ReceivedActions> received;
    while (received.size() < table_count) {
        UpdateTable table;
        if (!decode(in, table)) return std::nullopt;
        ItemReader rows(in);
        // A table that sends no rows leaves its update buffer empty.
        std::optional<rds_block> block = rds_receive_block(rows);
        if (!rows.ok()) return std::nullopt;
        received.push_back({table, block ? std::move(*block) : rds_block{}});
    }
    return received;
}

int dbs_exec_update(int32_t session_id, std::vector<ReceivedActions> received, const ActionExecutor& execute,
                    ExeUpdateAnswer& answer) {
    return dbs_return(exec_update(session_id, std::move(received), execute, answer));
}

}  // namespace tarv::driver
