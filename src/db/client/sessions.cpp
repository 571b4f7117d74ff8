#include "db/client/sessions.h"

#include <cstdio>
#include <ranges>

#include "db/client/attach.h"
#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/failures.h"
#include "db/client/resources.h"
#include "db/client/server_settings.h"
#include "db/client/state.h"
#include "db/client/transactions.h"
#include "db/common/debug.h"
#include "env/users/user_record.h"

namespace tarv {
namespace {

// An audit server is not started before it has something to audit, and until then cannot say what it allows.
constexpr uint8_t kAuditServerLimit = 255;

DbResult<dbc_session*> c_new_session(dbc_server& server, dbc_transaction& transaction) {
    auto session = std::make_unique<dbc_session>();
    session->transaction = &transaction;
    session->server = &server;
    session->seqnr = ++client_state().session_counter;
    if (server.connected()) {
        if (const DbStatus attached = c_att_session(*session); !attached) return DbFailure{attached.error()};
    }
    push_front(transaction.sessions, session.get());
    return push_front(server.sessions, std::move(session)).get();
}

struct StartedServer {
    DbResult<dbc_session*> session;
    bool try_next = true;  // false once a server that refused its first session cannot be detached either
};

StartedServer start_server(dbc_server& server, dbc_transaction& transaction) {
    if (server.is_audit()) {
        server.max_sessions = server.session_idle_limit = kAuditServerLimit;
    } else if (const DbStatus attached = c_att_server(server); !attached) {
        return {DbFailure{attached.error()}};
    }
    DbResult<dbc_session*> session = c_new_session(server, transaction);
    if (session) return {std::move(session)};
    const DbStatus detached = c_det_server(server);
    c_close_server_streams(server);
    if (!detached) return {DbFailure{detached.error()}, false};
    return {std::move(session)};
}

DbResult<dbc_session*> c_add_server(tabledef_slot slot, dbc_transaction& transaction) {
    const int32_t server_id = ++client_state().server_counter;
    int32_t first_error = 0;
    for (const qpd_server* definition : slot) {
        auto server = std::make_unique<dbc_server>();
        server->definition = definition;
        server->definitions = slot;
        server->server_id = server_id;
        StartedServer started = start_server(*server, transaction);
        if (started.session) {
            dbc_send_blat_setting(*push_front(client_state().servers, std::move(server)));
            return started.session;
        }
        if (!started.try_next) return started.session;
        if (first_error == 0) first_error = started.session.error();
    }
    return DbFailure{first_error != 0 ? first_error : E_QDM_NO_SERVER};
}

/// Detaching a session aborts its work, so one with changes that are not committed is in use too.
bool is_busy(const dbc_session& session) {
    const auto in_use = [](const auto& table) {
        return !table->active.empty() || !table->pending.empty() || table->modified;
    };
    const auto uses_it = [&](const SessionObserver* observer) { return observer->uses(session); };
    return std::ranges::any_of(session.tables, in_use) || std::ranges::any_of(client_state().observers, uses_it);
}

/// A copy, for a walk during which the list changes.
template <typename Item>
std::vector<Item*> snapshot(const std::vector<std::unique_ptr<Item>>& list) {
    std::vector<Item*> items;
    for (const auto& item : list) items.push_back(item.get());
    return items;
}

DbStatus sweep_server(dbc_server& server) {
    for (dbc_session* session : snapshot(server.sessions)) {
        if (is_busy(*session)) {
            session->idle_count = 0;
        } else if (++session->idle_count >= server.session_idle_limit) {
            if (const DbStatus removed = c_remove_session(*session); !removed) return removed;
        }
    }
    if (!server.sessions.empty() || server.in_process()) {
        server.idle_count = 0;
        return {};
    }
    return ++server.idle_count >= db_resources().qdm_max_server_schedule ? c_remove_server(server) : DbStatus();
}

void dump_session(const dbc_session& session) {
    std::fprintf(stderr, "{[%d] ", session.transaction->trans_id);
    for (const auto& table : session.tables) {
        std::fprintf(stderr, "%s(", table->entry.table->name.c_str());
        for (const dbc_cursor* cursor : table->active) {
            std::fprintf(stderr, "%03d%s", cursor->state->phys_compnr, cursor != table->active.back() ? "," : "");
        }
        std::fputs(") ", stderr);
    }
    std::fputs("}\n", stderr);
}

}  // namespace

DbResult<dbc_session*> c_transaction_session(dbc_transaction& transaction, tabledef_slot slot) {
    for (dbc_session* session : transaction.sessions) {
        if (same_slot(session->server->definitions, slot)) return session;
    }
    for (const auto& server : client_state().servers) {
        const bool has_room = server->sessions.size() < server->max_sessions && !server->out_of_step;
        if (has_room && same_slot(server->definitions, slot)) return c_new_session(*server, transaction);
    }
    return c_add_server(slot, transaction);
}

dbc_session* c_find_session(dbc_transaction& transaction, tabledef_slot slot) {
    const DbResult<dbc_session*> session = c_transaction_session(transaction, slot);
    if (session) return *session;
    qdm_errno = session.error();
    return nullptr;
}

DbResult<dbc_session_table*> c_transaction_table(dbc_transaction& transaction, tabledef_slot slot,
                                                 dbc_table_company entry) {
    const DbResult<dbc_session*> found = c_transaction_session(transaction, slot);
    if (!found) return DbFailure{found.error()};
    dbc_session* const session = *found;
    for (const auto& table : session->tables) {
        if (table->entry == entry) return table.get();
    }
    dbc_session_table& table = *push_front(session->tables, std::make_unique<dbc_session_table>());
    table.session = session;
    table.entry = entry;
    return &table;
}

dbc_session_table* c_session_table(dbc_transaction& transaction, tabledef_slot slot, dbc_table_company entry) {
    const DbResult<dbc_session_table*> table = c_transaction_table(transaction, slot, entry);
    if (table) return *table;
    qdm_errno = table.error();
    return nullptr;
}

DbStatus c_attach_table_sessions(const qpd_table& table, Compnr compnr, int32_t trans_id) {
    const DbResult<dbc_transaction*> started = c_started_transaction(trans_id);
    if (!started) return started.status();
    dbc_transaction* const transaction = *started;
    const Compnr physical = c_map_compnr(table.name, compnr);
    if (physical == kNoCompnr) return qdm_failure();
    const DbResult<tabledef> slots = qpd_get_tabledef(table.name, physical);
    if (!slots) return slots.status();
    for (const tabledef_slot slot : *slots | std::views::reverse) {
        if (const DbResult<dbc_session*> session = c_transaction_session(*transaction, slot); !session) {
            return session.status();
        }
    }
    return {};
}

DbStatus c_remove_session(dbc_session& session) {
    dbc_transaction& transaction = *session.transaction;
    for (const auto& table : session.tables) {
        while (!table->active.empty()) c_free_cursor(*table->active.front());
    }
    // Freeing those may have left reference cursors pending.
    for (const auto& table : session.tables) {
        while (!table->pending.empty()) c_free_cursor(*table->pending.front());
        if (std::erase(transaction.changed_tables, table.get()) > 0) transaction.lost_changes = true;
    }
    session.tables.clear();
    for (SessionObserver* observer : client_state().observers) observer->session_ending(session);
    if (const DbStatus detached = c_det_session(session); !detached) return detached;
    std::erase(transaction.sessions, &session);
    take_out(session.server->sessions, session);
    return {};
}

namespace {

DbStatus end_server_sessions(dbc_server& server) {
    while (!server.sessions.empty()) {
        if (const DbStatus removed = c_remove_session(*server.sessions.front()); !removed) return removed;
    }
    for (SessionObserver* observer : client_state().observers) observer->server_ending(server);
    return {};
}

}  // namespace

DbStatus c_remove_server(dbc_server& server) {
    if (const DbStatus ended = end_server_sessions(server); !ended) return ended;
    const DbStatus result = c_det_server(server);
    c_close_server_streams(server);
    take_out(client_state().servers, server);
    return result;
}

// A driver that refuses its detach stays in the list, attached, and the next detach asks it again.
DbStatus c_detach_all_servers() {
    const auto& servers = client_state().servers;
    while (!servers.empty()) {
        dbc_server& server = *servers.front();
        if (const DbStatus ended = end_server_sessions(server); !ended) return ended;
        if (const DbStatus detached = c_det_server(server); !detached) return detached;
        take_out(client_state().servers, server);
    }
    return {};
}

int c_remove_sessions() {
    const bool dumping = qdm_debugging(kQdmDebugState) || (user_record().debug_level & kTraceServers) != 0;
    if (dumping) c_dump_state("before schedule");
    for (dbc_server* server : snapshot(client_state().servers)) {
        if (const DbStatus swept = sweep_server(*server); !swept) return qdm_report(swept);
    }
    if (dumping) c_dump_state("after schedule");
    return 0;
}

int c_count_servers() {
    return static_cast<int>(client_state().servers.size());
}

void c_dump_state(const char* title) {
    std::fprintf(stderr, "***************** %s 0 **************\n", title);
    for (const auto& server : client_state().servers) {
        std::fprintf(stderr, "--- server %p, type %u, sessions %zu ---\n", static_cast<void*>(server.get()),
                     server->definition->flags, server->sessions.size());
        for (const auto& session : server->sessions) dump_session(*session);
    }
    std::fputs("*******************************************\n", stderr);
}

}  // namespace tarv
