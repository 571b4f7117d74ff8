/*
 * Opens, parks and frees the cursors of a transaction. One dbc_cursor_state stands for one open
 * cursor and holds a copy for each server of the table, audit servers apart; callers get the front
 * copy. Each copy is also listed in its session table, under active or pending as the state's flag
 * says, so the flag and the lists must change together. Closing a cursor whose update buffer is
 * filled only makes it pending, and opening the same table and company again takes it up. A table
 * handle keeps its own list of front copies, one per company.
 */
#include "db/client/cursors.h"

#include <ranges>

#include "db/client/client.h"
#include "db/client/failures.h"
#include "db/client/logon.h"
#include "db/client/sessions.h"
#include "db/client/state.h"
#include "db/common/company_map.h"
#include "db/common/debug.h"

namespace tarv {
namespace {

/// What a company is mapped to when it may not be used.
constexpr Compnr kForbiddenCompnr = -2;

template <typename Action>
void for_each_copy(dbc_cursor_state& state, Action action) {
    for (dbc_cursor& cursor : state.cursors) action(cursor);
    for (dbc_cursor& cursor : state.audit_cursors) action(cursor);
}

void link_copies(dbc_cursor_state& state) {
    for_each_copy(state, [&](dbc_cursor& cursor) {
        push_front(state.pending ? cursor.session_table->pending : cursor.session_table->active, &cursor);
    });
}

void unlink_copies(dbc_cursor_state& state) {
    // The flag must still have the value under which the copies were linked, or they are looked
    // for in the wrong list and a dangling pointer stays in the other.
    for_each_copy(state, [&](dbc_cursor& cursor) {
        std::erase(state.pending ? cursor.session_table->pending : cursor.session_table->active, &cursor);
    });
    // A handle lists only the front copy. The pointer is cleared as well, so a cursor that becomes
    // pending belongs to no handle until c_company_cursor() sets one again.
    if (state.handle) std::erase(std::exchange(state.handle, nullptr)->cursors, &state.cursors.front());
}

void set_pending(dbc_cursor_state& state, bool pending) {
    unlink_copies(state);
    // The flag changes between the two calls, as each of them picks its list by it.
    state.pending = pending;
    link_copies(state);
}

auto cursors_on(dbc_transaction& transaction, dbc_table_company entry) {
    // Finds pending cursors as well as active ones. The company compared is the logical one, so
    // two companies that are mapped to one physical company do not share cursors.
    return transaction.cursors | std::views::filter([entry](const auto& state) {
               return state->cursors.front().session_table->entry == entry;
           });
}

// Cursors of one transaction on the same table and company share one update buffer, so rows
// buffered through one count for the others. A new buffer is made only for the first of them.
std::shared_ptr<dbc_update_buffer> c_find_dub_info(dbc_transaction& transaction, dbc_table_company entry) {
    for (const auto& state : cursors_on(transaction, entry)) return state->update;
    auto buffer = std::make_shared<dbc_update_buffer>();
    buffer->table = entry.table;
    return buffer;
}

dbc_cursor* take_up_pending(dbc_transaction& transaction, dbc_table_company entry) {
    for (const auto& state : cursors_on(transaction, entry)) {
        if (!state->pending) continue;
        set_pending(*state, false);
        return &state->cursors.front();
    }
    return nullptr;
}

DbStatus attach_copies(dbc_cursor_state& state, const tabledef& slots, dbc_table_company entry) {
    // Each copy is put in at the front, so going through the slots backwards leaves the copies in
    // the order of the servers.
    for (const tabledef_slot slot : slots | std::views::reverse) {
        const DbResult<dbc_session_table*> found = c_transaction_table(*state.transaction, slot, entry);
        if (!found) return found.status();
        dbc_session_table* const table = *found;
        push_front(table->session->server->is_audit() ? state.audit_cursors : state.cursors, {table, &state});
    }
    if (state.cursors.empty()) {
        return c_failure(E_QDM_NO_SERVER, "No server", "No server, server_nr: 0, tabledef.nr_server: 0");
    }
    // Chosen only after the last copy is in, since putting one in at the front moves the others
    // and would spoil a pointer taken earlier.
    state.read_cursor = &c_reading_copy(state.cursors);
    return {};
}

/// Leaves the cursor as it was when it was opened, and lets go of the reference cursors that it has used.
void reset(dbc_cursor_state& state) {
    state.key_number = kPrimaryIndex;
    state.key_index_table = nullptr;
    state.position = {};
    state.references = {};

    std::vector<ReferenceCursor>& shared = state.transaction->reference_cursors;
    std::vector<dbc_cursor*> unused;
    // Drops the entries in which this cursor is itself the reference cursor. This also removes the
    // entry of a cursor closed at the end of this method, because its close comes back here.
    std::erase_if(shared, [&](const ReferenceCursor& parent) { return parent.cursor->state == &state; });
    for (ReferenceCursor& parent : shared) {
        // A reference cursor is closed only when its last user has gone. It is collected first,
        // because closing it erases from the very list that this loop walks.
        if (std::erase(parent.users, &state) > 0 && parent.users.empty()) unused.push_back(parent.cursor);
    }
    for (dbc_cursor* cursor : unused) static_cast<void>(qdm_close(*cursor));
}

void trace_close(const dbc_cursor& cursor) {
    qdm_trace(kQdmDebugCursors, "qdm_close(int) on %8s company %03d (cursor %p)\n", cursor.table().name.c_str(),
              cursor.state->compnr, static_cast<const void*>(&cursor));
}

bool is_mirrored(const tabledef& slots) {
    // Audit servers do not count: one ordinary server with two audit servers is no mirror.
    return std::ranges::count_if(slots, [](tabledef_slot slot) { return !slot.front()->is_audit(); }) > 1;
}

DbResult<dbc_cursor*> open_new(dbc_transaction& transaction, dbc_table_company entry, Compnr physical) {
    const DbResult<tabledef> slots = qpd_get_tabledef(entry.table->name, physical);
    if (!slots) return DbFailure{slots.error()};
    if (entry.table->has_blob && is_mirrored(*slots)) {
        return c_failure(E_QDM_CONFIG, "BLOB column", "Mirroring of a table containing a BLOB column is not supported");
    }
    auto state = std::make_unique<dbc_cursor_state>();
    state->transaction = &transaction;
    state->compnr = entry.compnr;
    state->phys_compnr = physical;
    // Nothing points to the new state yet, so a failure here can simply drop it.
    if (const DbStatus attached = attach_copies(*state, *slots, entry); !attached) return DbFailure{attached.error()};
    // Looked up before the state joins the transaction, so the search meets only other cursors.
    state->update = c_find_dub_info(transaction, entry);
    link_copies(*state);
    return &push_front(transaction.cursors, std::move(state))->cursors.front();
}

}  // namespace

DbResult<dbc_cursor*> qdm_open_internal(const qpd_table& table, Compnr compnr, dbc_transaction& transaction) {
    if (const DbStatus logged_on = c_check_logged_on(); !logged_on) return DbFailure{logged_on.error()};
    const Compnr physical = compnr_log_to_phys(compnr_find_map(table.name), compnr);
    if (physical == kForbiddenCompnr) return DbFailure{E_QDM_BAD_COMPNR};
    if (physical != compnr) {
        qdm_trace(kQdmDebugState, "Warning: compnr %03d mapped to %03d for %s\n", compnr, physical, table.name.c_str());
    }
    // A pending cursor comes back with its old copies and buffer; its key, position and references
    // were reset when it was closed.
    dbc_cursor* const pending = take_up_pending(transaction, {&table, compnr});
    if (pending) return pending;
    return open_new(transaction, {&table, compnr}, physical);
}

// A cursor that is opened here clears `qdm_errno`, as the opening of a cursor always has.
dbc_cursor* c_company_cursor(dbc_table_handle& handle, Compnr compnr) {
    // A cursor found here leaves `qdm_errno` as it was.
    for (dbc_cursor* cursor : handle.cursors) {
        if (cursor->state->compnr == compnr) return cursor;
    }
    const DbResult<dbc_cursor*> opened = qdm_open_internal(*handle.table, compnr, *handle.transaction);
    qdm_errno = opened.error();
    if (!opened) return nullptr;
    dbc_cursor* const cursor = *opened;
    cursor->state->handle = &handle;
    cursor->state->references.off = client_state().no_references;
    return push_front(handle.cursors, cursor);
}

DbStatus qdm_close(dbc_cursor& cursor) {
    if (const DbStatus logged_on = c_check_logged_on(); !logged_on) return logged_on;
    if (cursor.state->pending) return DbFailure{E_QDM_BAD_CURSOR};
    // The buffer is shared, so rows put in through another cursor of the same table and company
    // also keep this one pending.
    if (!cursor.state->update->filled) {
        c_free_cursor(cursor);
        return {};
    }
    trace_close(cursor);
    reset(*cursor.state);
    set_pending(*cursor.state, true);
    return {};
}

void c_free_cursor(dbc_cursor& cursor) {
    trace_close(cursor);
    dbc_cursor_state& state = *cursor.state;
    reset(state);
    unlink_copies(state);
    // Must come last: the state goes with its cursors, and the steps before still read it. The
    // caller's reference is dead afterwards.
    take_out(state.transaction->cursors, state);
}

int c_close_cursor_list(dbc_table_handle& handle) {
    qdm_trace(kQdmDebugCursors, "qdm_close      on %8s             (cursor %p)\n", handle.table->name.c_str(),
              static_cast<void*>(&handle));
    // A closed cursor clears `qdm_errno`, as it always has.
    while (!handle.cursors.empty()) {
        // A successful close unlinks the front cursor from the handle, which is what ends the
        // loop. On a failure the handle stays, with the cursors not yet closed.
        if (qdm_answer(qdm_close(*handle.cursors.front())) != 0) return -1;
    }
    take_out(handle.transaction->handles, handle);
    return 0;
}

// There must be at least one copy; attach_copies() makes sure of that. If none is marked and the
// words are 6, 2 and 2, the second copy is taken.
dbc_cursor& c_reading_copy(std::span<dbc_cursor> copies) {
    const auto word = [](const dbc_cursor& copy) { return copy.session().server->definition->flags; };
    const auto marked = [&](const dbc_cursor& copy) { return (word(copy) & qpd_server::kPreferred) != 0; };
    if (copies.size() == 1 || marked(copies.front())) return copies.front();
    if (const auto reader = std::ranges::find_if(copies, marked); reader != copies.end()) return *reader;
    return *std::ranges::min_element(copies, {}, word);
}

DbStatus c_check_cursor_compnr(const dbc_cursor& cursor) {
    const Compnr compnr = cursor.state->phys_compnr;
    if (is_valid_compnr(compnr)) return {};
    qdm_trace(kQdmDebugRequests, "<-> ATT_CURSOR failed, error %d\n", E_QDM_BAD_COMPNR);
    return c_failure(E_QDM_BAD_COMPNR, "Wrong Compnr", "Wrong compnr %d for '%s'.", compnr,
                     cursor.table().name.c_str());
}

Compnr c_map_compnr(std::string_view table, Compnr compnr) {
    if (table.size() == kTableNameLength && is_valid_compnr(compnr)) {
        return compnr_log_to_phys(compnr_find_map(table), compnr);
    }
    // A name of the wrong length is reported as a bad argument even if the company is invalid too.
    qdm_errno = table.size() == kTableNameLength ? E_QDM_BAD_COMPNR : E_QDM_BAD_ARGUMENT;
    return kNoCompnr;
}

}  // namespace tarv
