#include "driver/framework/server/updates.h"

#include <utility>
#include <vector>

#include "db/query/wire_items.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/dictionary/pending.h"
#include "driver/framework/rows/statement_cache.h"
#include "driver/framework/server/action_reader.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/server/server.h"

namespace tarv::driver {

const WireTrace kDbsProtocolTrace{
    [] { return dbs_logging(kDbsLogProtocol); },
    [](std::string_view text) { dbs_log_flagged(kDbsLogProtocol, "%.*s", static_cast<int>(text.size()), text.data()); },
};

namespace {

struct TableUpdates {
    dbs_cursor* cursor;
    ActionReader reader;
};

/// A table that sends no rows leaves its update buffer empty.
rds_block read_rows(ItemReader& rows) {
    return rds_receive_block(rows).value_or(rds_block{});
}

DbStatus receive_table(dbs_session& session, const UpdateTable& head, ItemReader& rows) {
    const DbResult<dbs_cursor*> cursor = dbs_lookup_table(session, head.table.view(), head.compnr, CursorUse::kUpdate);
    if (cursor) {
        dbs_table& table = (*cursor)->table;
        if (table.dub && dbs_logging(kDbsLogDebug)) dbs_log_trace("\nDUB already present\n");
        check_dd_references_complete_for_update(table.dd);
        table.dub = read_rows(rows);
        return {};
    }
    if (cursor.error() == E_QDM_NO_DD) {
        dbs_errno = 0;  // the answer asks for the dictionary
        session.missing_tables.insert(session.missing_tables.begin(), {head, read_rows(rows)});
        return {};
    }
    rds_receive_block(rows, true);
    return cursor.status();
}

/// The missing tables whose dictionaries have come take their rows to their update buffers. Fails with 513, and
/// fills `missing`, while some dictionary is still missing, whether a table's own or one that its references reach.
DbStatus attach_missing_tables(dbs_session& session, MissingDictionaries& missing) {
    const bool pending = detect_pending_dd();
    bool incomplete = pending;
    for (auto entry = session.missing_tables.begin(); !pending && entry != session.missing_tables.end();) {
        const auto& [name, compnr] = entry->table;
        const DbResult<dbs_cursor*> cursor = dbs_lookup_table(session, name.view(), compnr, CursorUse::kUpdate);
        if (!cursor) {
            if (cursor.error() != E_QDM_NO_DD) return cursor.status();
            dbs_errno = 0;
            incomplete = true;
            ++entry;
            continue;
        }
        dbs_table& table = (*cursor)->table;
        table.dub = std::move(entry->rows);
        entry = session.missing_tables.erase(entry);
        if (!check_dd_references_complete_for_update(table.dd)) incomplete = true;
    }
    if (!incomplete && session.missing_tables.empty()) return {};
    if (detect_pending_dd()) {
        missing = find_missing_dds();
        dbs_log_trace("\ndbs_send_updates: find_missing_dds nr %zu", missing.size());
    } else {
        for (const ReceivedActions& entry : session.missing_tables) {
            fill_missing_dd(missing, entry.table.table, entry.table.compnr);
        }
    }
    return DbFailure{E_QDM_NO_DD};
}

/// The tables whose update buffers hold rows, in the order of the session's tables.
DbStatus open_update_buffers(dbs_session& session, std::vector<TableUpdates>& tables) {
    for (auto& [dd, table] : session.tables) {
        if (!table.dub || table.dub->bytes.empty()) continue;
        dbs_cursor* cursor = table.update_cursor;
        if (!cursor) {
            DbResult<dbs_cursor*> attached =
                dbs_lookup_table(session, dd->name.view(), dd->log_compnr, CursorUse::kUpdate);
            if (!attached) return attached.status();
            cursor = *attached;
        }
        DbResult<ActionReader> reader = ActionReader::open(table.dd, *table.dub);
        if (!reader) return reader.status();
        tables.push_back({cursor, std::move(*reader)});
    }
    return {};
}

/// Of equal sequence numbers, that of the table that comes first among the session's.
TableUpdates* next_in_sequence(std::vector<TableUpdates>& tables) {
    TableUpdates* next = nullptr;
    for (TableUpdates& table : tables) {
        if (!table.reader.at_end() && (!next || table.reader.sequence() < next->reader.sequence())) next = &table;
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

DbStatus exec_update(dbs_session& session, const ActionExecutor& execute, ExeUpdateAnswer& answer) {
    dbs_log_trace("\ndbs_exec_update");
    dbs_get_server().detail_error = {};
    if (DbStatus status = attach_missing_tables(session, answer.missing); !status) {
        if (status.error() != E_QDM_NO_DD) dbs_discard_updates(session);
        return status;
    }
    Outcome outcome;
    std::vector<TableUpdates> tables;
    if (DbStatus status = open_update_buffers(session, tables); status) {
        outcome.note(replay(session, tables, execute));
    } else {
        outcome.note(status);
    }
    tables.clear();
    dbs_discard_updates(session);
    outcome.note(flush_array_inserts(session));
    answer.detail = std::move(dbs_get_server().detail_error);
    if (outcome.status()) return {};
    // The actions are gone, so the client must not take this for an invitation to try again.
    if (outcome.status().error() == E_QDM_NO_DD) return DbFailure{E_QDM_REF_NO_TABLE};
    return outcome.status();
}

}  // namespace

std::optional<dbs_session*> dbs_receive_updates(al_stream& in, const ExeUpdateRequest& request) {
    const DbResult<dbs_session*> found = dbs_lookup_table_session(request.s_id);
    DbStatus received = found.status();
    if (found && request.table_count > 0) dbs_discard_updates(**found);
    // The tables of a request that has failed are read all the same, so that the stream stays in step.
    for (uint16_t i = 0; i < request.table_count; ++i) {
        UpdateTable head;
        if (!decode(in, head, kDbsProtocolTrace)) return std::nullopt;
        ItemReader rows(in, kDbsProtocolTrace);
        if (received) {
            received = receive_table(**found, head, rows);
        } else {
            rds_receive_block(rows, true);
        }
        if (!rows.ok()) return std::nullopt;
    }
    if (!received) {
        dbs_errno = received.error();
        // The client drops the rows of a refused request, and so must the session: only a 513 is followed by a
        // repetition that carries out what is kept.
        if (found) dbs_discard_updates(**found);
    }
    return found ? *found : nullptr;
}

int dbs_exec_update(dbs_session& session, const ActionExecutor& execute, ExeUpdateAnswer& answer) {
    return dbs_return(exec_update(session, execute, answer));
}

}  // namespace tarv::driver
