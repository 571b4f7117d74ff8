#include "driver/db2/handle_pool.h"

#include <algorithm>
#include <utility>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/db2/calls/settings.h"
#include "driver/db2/cursors.h"

namespace tarv::driver {
namespace {

using namespace cli;

void* address(Handle handle) {
    return &*handle;
}

void detach_owner(db2_cursor& entry) {
    if (entry.owner) db2_state_of(*std::exchange(entry.owner, nullptr)).pool = nullptr;
}

int32_t max_rows(const HandleAttributes& attributes) {
    return attributes.one_row ? 1 : db2_settings().max_ret_rows;
}

int db2_reset_binds(db2_statement& statement) {
    if (db2_free_stmt(statement, SQL_UNBIND) < 0) {
        dbs_log_trace("\nFATAL: Resetting of output columns failed!");
    } else if (db2_free_stmt(statement, SQL_RESET_PARAMS) < 0) {
        dbs_log_trace("\nFATAL: Resetting of input parameters failed!");
    } else if (statement.parameter_rows <= 1 || db2_set_parameter_rows(statement, 1) == 0) {
        return 0;
    }
    dbs_log_trace("\nFATAL: Resetting of parms failed!");
    return -1;
}

/// `done` is the log line, with the handle's address.
int realign(Handle handle, bool differs, const CliAttribute& attribute, int32_t value, const char* done) {
    if (!differs) return 0;
    if (db2_set_stmt_attr(handle->statement, attribute, value) < 0) return -1;
    dbs_log_trace(done, address(handle));
    return 0;
}

}  // namespace

CursorState::~CursorState() {
    if (pool) pool->forget_owner(handle);
}

HandlePool::~HandlePool() {
    std::ranges::for_each(open_, detach_owner);
    std::ranges::for_each(broken_, detach_owner);
}

int HandlePool::open_db2_cursor(dbs_sql_cursor& cursor) {
    dbs_log_trace("\nopen_db2_cursor");
    CursorState& state = db2_state_of(cursor);
    std::optional<Handle> handle = choose_victim();
    if (handle) {
        if (!(*handle)->on_break_list && db2_break_cursor(*(*handle)->owner) < 0) return -1;
        if (!(*handle)->owner) dbs_log_trace("\nFound a free DB2 cursor [%p] to steal", address(*handle));
        const bool fetches_arrays = db2_settings().array_fetch || cursor.has(kPlanArrayFetch);
        if (fetches_arrays || reuse(*handle, state.attributes) < 0) {
            db2_release_cursor(*std::exchange(handle, std::nullopt), false);
            if (!fetches_arrays) return -1;
        }
    }
    if (!handle) handle = allocate(state.attributes);
    if (!handle) return -1;
    state.pool = this;
    state.handle = *handle;
    state.handle->owner = &cursor;
    state.handle->attributes = state.attributes;
    dbs_log_trace("\n\tdb2_cursor\t= %p\n\thstmt\t\t= %p\n\t", address(state.handle), state.handle->statement.handle);
    return 0;
}

/// A SELECT that is being read would lose its place, so the limit gives way when every handle has one.
std::optional<Handle> HandlePool::choose_victim() {
    const bool at_limit = std::ssize(open_) + std::ssize(broken_) >= db2_settings().max_open_handles;
    if (!broken_.empty() && (at_limit || !broken_.front().owner)) {
        dbs_log_trace("\nStole DB2 cursor [%p] from break list", address(broken_.begin()));
        return broken_.begin();
    }
    if (!at_limit) return std::nullopt;
    const Handle idle = std::ranges::find_if(open_, [](const db2_cursor& entry) { return !entry.has_result; });
    if (idle == open_.end()) return std::nullopt;
    dbs_log_trace("\nStole DB2 cursor [%p] from open list", address(idle));
    return idle;
}

int HandlePool::reuse(Handle handle, const HandleAttributes& wanted) {
    const HandleAttributes& present = handle->attributes;
    const int32_t isolation = wanted.locks ? SQL_TXN_REPEATABLE_READ : SQL_TXN_READ_UNCOMMITTED;
    if (db2_reset_binds(handle->statement) < 0 ||
        realign(handle, wanted.locks != present.locks, kIsolation, isolation,
                "\nHad to reset isolation for DB2 cursor [%p]") < 0 ||
        realign(handle, wanted.hold != present.hold, kCursorHold, wanted.hold,
                "\nHad to reset cursor with hold for DB2 cursor [%p]") < 0 ||
        realign(handle, wanted.one_row != present.one_row, kMaxRows, max_rows(wanted),
                "\nHad to reset max_rows for DB2 cursor [%p]") < 0) {
        return -1;
    }
    if (!handle->owner) {
        dbs_log_trace("\nFound a free DB2 cursor [%p] to steal + reset DB2_FREE_CURSOR flag", address(handle));
    }
    detach_owner(*handle);
    move_to_open_list(handle);
    return 0;
}

std::optional<Handle> HandlePool::allocate(const HandleAttributes& wanted) {
    const Handle handle = open_.emplace(open_.end(), connection_);
    dbs_log_trace("\nDB2 Cursor %p put in open list [%zu].", address(handle), open_.size());
    if (db2_alloc_hstmt(handle->statement, wanted.hold ? CursorHold::kOn : CursorHold::kOff) == 0 &&
        db2_set_stmt_isolation(handle->statement, wanted.locks, max_rows(wanted)) == 0) {
        return handle;
    }
    db2_release_cursor(handle, false);
    return std::nullopt;
}

void HandlePool::unlink(Handle handle, HandleList& destination, Handle position) {
    HandleList& source = handle->on_break_list ? broken_ : open_;
    if (dbs_logging(kDbsLogDebug)) {
        dbs_log_trace("\nDB2 cursor %p removed from %s list [%zu].", address(handle),
                      handle->on_break_list ? "break" : "open", source.size() - 1);
    }
    destination.splice(position, source, handle);
    handle->on_break_list = &destination == &broken_;
}

void HandlePool::move_to_open_list(Handle handle) {
    unlink(handle, open_, open_.end());
    if (dbs_logging(kDbsLogDebug)) {
        dbs_log_trace("\nDB2 Cursor %p put in open list [%zu].", address(handle), open_.size());
    }
}

void HandlePool::move_to_break_list(Handle handle) {
    if (break_list_is_full()) {
        dbs_log_trace("\nRetained cursors threshold reached: free first breaked DB2 cursor [%p] ",
                      address(broken_.begin()));
        db2_release_cursor(broken_.begin(), false);
    }
    unlink(handle, broken_, broken_.end());
    if (dbs_logging(kDbsLogDebug)) {
        dbs_log_trace("\nDB2 cursor %p put in break list [%zu].", address(handle), broken_.size());
    }
}

bool HandlePool::break_list_is_full() const {
    return std::ssize(broken_) > db2_settings().retained_cursors;
}

void HandlePool::db2_release_cursor(Handle handle, bool retain) {
    dbs_log_trace("\nClosing DB2 cursor. Addr: %p ", address(handle));
    detach_owner(*handle);
    if (retain) {
        if (handle->on_break_list && handle != broken_.begin()) {
            dbs_log_trace("\nPreparing to remove DB2 cursor %p from break list and put in front of it:",
                          address(handle));
        }
        unlink(handle, broken_, broken_.begin());
        dbs_log_trace("\nDB2 cursor %p put in front of break list [%zu].", address(handle), broken_.size());
        dbs_log_trace("\nReset and moved DB2 cursor [%p] to break list.", address(handle));
        return;
    }
    HandleList leaving;
    unlink(handle, leaving, leaving.end());
    dbs_log_trace("\nclose_db2_cursor addr %p", address(handle));
    if (const KeepErrno keep; db2_free_hstmt(handle->statement) < 0) {
        dbs_log_trace("\nFailed to free hstmt %p of cursor %p", handle->statement.handle, address(handle));
    }
    dbs_log_trace("\nFreed DB2 cursor. \nClosed and freed DB2 cursor [%p].", address(handle));
}

void HandlePool::db2_close_free_cursors() {
    dbs_log_trace("\n>db2_close_free_cursors");
    while (!broken_.empty()) db2_release_cursor(broken_.begin(), false);
    dbs_log_trace("\n<db2_close_free_cursors");
}

void HandlePool::forget_owner(Handle handle) {
    (handle->on_break_list ? broken_ : open_).erase(handle);
}

}  // namespace tarv::driver
