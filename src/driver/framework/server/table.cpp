#include "driver/framework/server/table.h"

#include <algorithm>
#include <tuple>

#include "driver/common/log.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/driver_ops.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/rows/shadow_repair.h"
#include "driver/framework/rows/statement_cache.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/server/server.h"
#include "driver/framework/server/transaction.h"

namespace tarv::driver {
namespace {

/// One that waits to be detached, else a free one, else a new one.
dbs_cursor& dbs_table_take_cursor(dbs_table& table) {
    dbs_cursor* free_cursor = nullptr;
    for (const auto& cursor : table.cursors) {
        if (cursor->has(kCursorDetachDeferred)) {
            cursor->status &= ~kCursorDetachDeferred;
            return *cursor;
        }
        if (!cursor->has(kCursorAttached)) free_cursor = cursor.get();
    }
    if (free_cursor) return *free_cursor;
    dbs_cursor& cursor = *table.cursors.emplace_back(std::make_unique<dbs_cursor>(table));
    cursor.id = dbs_get_server().ids.add(&cursor);
    return cursor;
}

DbStatus detach_cursor(dbs_cursor& cursor) {
    if (dbs_logging(kDbsLogDebug)) dbs_log_trace("\nIn detach_cursor cursor_id %d.", cursor.id);
    if (DbStatus status = dbs_status(dbs_layer().detach_cursor(cursor)); !status) return status;
    if (cursor.table.update_cursor == &cursor) cursor.table.update_cursor = nullptr;
    cursor.status &= ~(kCursorAttached | kCursorDetachDeferred);
    return {};
}

DbStatus close_statements(dbs_table& table) {
    if (table.statements.empty()) return {};
    if (table.dd.is_shadow()) {
        dbs_log_trace("\nBefore closing shadow table statements");
    } else {
        dbs_log_trace("\nBefore closing table statements");
    }
    return close_sql_stmts(table);
}

}  // namespace

SessionTables::iterator SessionTables::find(const dbs_dd* dd) const {
    return std::ranges::find_if(*this, [&](const value_type& entry) { return entry.first == dd; });
}

dbs_table& SessionTables::at(const dbs_dd* dd) const {
    return by_dd_.at(dd)->second;
}

std::pair<SessionTables::iterator, bool> SessionTables::try_emplace(const dbs_dd* dd, dbs_session& session,
                                                                    dbs_dd& table_dd) {
    if (const auto known = by_dd_.find(dd); known != by_dd_.end()) return {find(dd), false};
    const auto place =
        std::ranges::find_if(order_, [&](const auto& entry) { return entry->first->name.view() >= dd->name.view(); });
    auto entry = std::make_unique<value_type>(std::piecewise_construct, std::forward_as_tuple(dd),
                                              std::forward_as_tuple(session, table_dd));
    by_dd_.emplace(dd, entry.get());
    const auto added = order_.insert(place, std::move(entry));
    return {iterator(added), true};
}

void SessionTables::clear() {
    by_dd_.clear();
    order_.clear();
}

dbs_cursor::dbs_cursor(dbs_table& table) : table(table), row(table.dd.row_len_server, '\0') {}

dbs_table::dbs_table(dbs_session& session, dbs_dd& dd) : session(session), dd(dd) {
    if (dd.shadow && !dd.is_shadow()) shadow = std::make_unique<dbs_table>(session, *dd.shadow);
}

DbResult<dbs_cursor*> dbs_lookup_table(dbs_session& session, std::string_view name, int compnr, CursorUse use) {
    const bool tracing = dbs_logging(kDbsLogDebug);
    if (tracing) dbs_log_trace("\nSearch for '%.*s%03d'", static_cast<int>(name.size()), name.data(), compnr);
    dbs_dd* dd = dbs_dd_get(name, compnr);
    if (!dd) return dbs_last_failure();
    if (tracing) {
        dbs_log_trace("\nFound '%s' phys_compnr %03d, log_compnr %03d.", dd->name.c_str(), dd->phys_compnr,
                      dd->log_compnr);
    }

    dbs_table& table = session.tables.try_emplace(dd, session, *dd).first->second;
    if (use == CursorUse::kUpdate && table.update_cursor) return table.update_cursor;
    dbs_cursor& cursor = dbs_table_take_cursor(table);
    if (!cursor.has(kCursorAttached)) {
        if (DbStatus status = dbs_status(dbs_layer().attach_cursor(cursor)); !status) return DbFailure{status.error()};
    }
    cursor.status |= kCursorAttached;
    if (use == CursorUse::kUpdate) table.update_cursor = &cursor;
    return &cursor;
}

dbs_cursor* dbs_find_table(dbs_session& session, std::string_view name, int compnr, CursorUse use) {
    return dbs_pointer(dbs_lookup_table(session, name, compnr, use));
}

DbStatus dbs_detach_cursor(dbs_cursor& cursor) {
    if (dbs_logging(kDbsLogDebug))
        dbs_log_trace("\nIn dbs_detach_cursor id %d, table %s.", cursor.id, cursor.dd().key.c_str());
    if (!cursor.has(kCursorAttached) || cursor.has(kCursorDetachDeferred) || cursor.table.update_cursor == &cursor) {
        return {};
    }
    if (!cursor.has(kCursorUsedInTransaction)) return detach_cursor(cursor);
    cursor.status |= kCursorDetachDeferred;
    return {};
}

DbStatus dbs_detach_transaction_cursors(dbs_session& session) {
    Outcome outcome;
    for (auto& [dd, table] : session.tables) {
        for (const auto& cursor : table.cursors) {
            if (cursor->has(kCursorDetachDeferred) || table.update_cursor == cursor.get()) {
                outcome.note(detach_cursor(*cursor));
            }
            cursor->status &= ~kCursorUsedInTransaction;
        }
    }
    return outcome.status();
}

DbStatus dbs_drv_open_table(dbs_cursor& cursor) {
    if (cursor.has(kCursorTableOpened)) return {};
    if (DbStatus status = dbs_status(dbs_layer().open_table(cursor)); !status) {
        cursor.status |= kCursorOpenFailed;
        return status;
    }
    cursor.status = (cursor.status | kCursorTableOpened) & ~kCursorOpenFailed;
    return {};
}

DbStatus dbs_cursor_prepare_row(dbs_cursor& cursor) {
    if (DbStatus status = dbs_drv_open_table(cursor); !status) return status;
    if (DbStatus status = dbs_begin_transaction(cursor.session()); !status) return status;
    cursor.status |= kCursorUsedInTransaction;
    return {};
}

DbStatus dbs_close_table(dbs_table& table) {
    Outcome outcome;
    outcome.note(end_mlf_repair(table));
    if (table.shadow) outcome.note(close_statements(*table.shadow));
    outcome.note(close_statements(table));
    for (const auto& cursor : table.cursors) {
        if (cursor->has(kCursorAttached)) {
            dbs_log_trace("\nBefore detach_cursor: %d", cursor->id);
            outcome.note(detach_cursor(*cursor));
        }
        dbs_log_trace("\nBefore close_cursor %d. (status: 0%o)", cursor->id, cursor->status);
        if (cursor->has(kCursorTableOpened | kCursorOpenFailed)) outcome.note(dbs_layer().close_table_cursor(*cursor));
        dbs_get_server().ids.release(cursor->id);
    }
    return outcome.status();
}

}  // namespace tarv::driver
