#include "driver/framework/server/updates.h"

#include <algorithm>
#include <utility>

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
int attach_tables(dbs_session& session, std::vector<TableUpdates>& tables, MissingDictionaries& missing) {
    for (const ReceivedActions& received : session.updates) {
        const auto& [name, compnr] = received.table;
        if (dbs_cursor* cursor = dbs_find_table(session, name, compnr, CursorUse::kUpdate)) {
            check_dd_references_complete_for_update(cursor->dd());
            std::optional<ActionReader> reader = ActionReader::open(cursor->dd(), received.rows);
            if (!reader) return -1;
            tables.push_back({cursor, std::move(*reader)});
        } else if (dbs_errno == E_QDM_NO_DD) {
            fill_missing_dd(missing, name, compnr);
        } else {
            return -1;
        }
    }
    if (detect_pending_dd()) {
        missing = find_missing_dds();
        dbs_log_trace("\ndbs_send_updates: find_missing_dds nr %zu", missing.size());
        return dbs_fail(E_QDM_NO_DD);
    }
    return missing.empty() ? 0 : dbs_fail(E_QDM_NO_DD);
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

int replay(const dbs_session& session, std::vector<TableUpdates>& tables, const ActionExecutor& execute) {
    for (TableUpdates& table : tables) {
        if (table.reader.advance() < 0) return -1;
    }
    while (TableUpdates* table = next_in_sequence(tables)) {
        ActionReader& reader = table->reader;
        for (int64_t sequence = reader.sequence(); !reader.at_end() && reader.sequence() == sequence; ++sequence) {
            dbs_log_trace("\n[%d] Exec Update Dub %d.", session.id, reader.sequence());
            if (execute(*table->cursor, reader.action()) != 0) return -1;
            dbs_errno = 0;
            if (reader.advance() < 0) return -1;
        }
    }
    return 0;
}

}  // namespace

std::optional<std::vector<ReceivedActions>> dbs_receive_updates(al_stream& in, uint16_t table_count) {
    std::vector<ReceivedActions> received;
    while (received.size() < table_count) {
        UpdateTable table;
        std::optional<rds_block> rows = decode(in, table) ? rds_receive_block(in) : std::nullopt;
        if (!rows) return std::nullopt;
        received.push_back({table, std::move(*rows)});
    }
    return received;
}

int dbs_exec_update(int32_t session_id, std::vector<ReceivedActions> received, const ActionExecutor& execute,
                    ExeUpdateAnswer& answer) {
    dbs_log_trace("\ndbs_exec_update");
    dbs_session* session = dbs_find_table_session(session_id);
    if (!session) return -1;
    // Actions that are still kept belong to a request that the client has given up.
    if (!received.empty()) session->updates = std::move(received);

    std::vector<TableUpdates> tables;
    if (attach_tables(*session, tables, answer.missing) < 0) {
        if (dbs_errno != E_QDM_NO_DD) session->updates.clear();
        return -1;
    }
    dbs_get_server().detail_error = {};
    Outcome outcome;
    outcome.note(replay(*session, tables, execute));
    session->updates.clear();
    outcome.note(flush_array_inserts(*session));
    answer.detail = std::move(dbs_get_server().detail_error);
    if (outcome.result() == 0) return 0;
    // The actions are gone, so the client must not take this for an invitation to try again.
    return dbs_errno == E_QDM_NO_DD ? dbs_fail(E_QDM_REF_NO_TABLE) : -1;
}

}  // namespace tarv::driver
