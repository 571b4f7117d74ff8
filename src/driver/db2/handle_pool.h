#pragma once

#include <list>
#include <optional>
#include <vector>

#include "driver/db2/calls/statement.h"
#include "driver/db2/values.h"
#include "driver/framework/sql/sql_cursor.h"

namespace tarv::driver {

/// What a statement needs of its handle.
struct HandleAttributes {
    bool locks = false;  // repeatable read
    bool hold = false;
    bool one_row = false;
};

/// A statement handle, and whose statement is prepared on it.
struct db2_cursor {
    explicit db2_cursor(db2_connection& connection) : statement(connection) {}

    db2_statement statement;
    dbs_sql_cursor* owner = nullptr;  // null when it is free
    HandleAttributes attributes;
    bool on_break_list = false;
    bool has_result = false;
};

using HandleList = std::list<db2_cursor>;
using Handle = HandleList::iterator;

class HandlePool;

/// The layer's side of an SQL cursor.
struct CursorState final : LayerData {
    ~CursorState() override;

    HandleAttributes attributes;
    HandlePool* pool = nullptr;  // null while it is detached: the statement is prepared again when it next runs
    Handle handle;

    std::vector<char> preset_indicators;  // the output indicators as each fetch begins, in the buffers' own layout
    std::vector<size_t> bind_sources;     // of each marker of the conditions: the first that binds the same value
    std::vector<FetchedColumn> fetched_columns;
    int32_t held_back = 0;  // rows of an INSERT, which stay in the cursor's buffers when it loses its handle
    int32_t rows_in_buffer = 0;
    int32_t current_row = 0;
    bool exhausted = false;

    bool is_detached() const { return pool == nullptr; }
};

inline CursorState& db2_state_of(const dbs_sql_cursor& cursor) {
    return static_cast<CursorState&>(*cursor.layer_data);
}

/// The statement handles of one session. Those in use are on the open list. Those of broken and closed cursors wait on
/// the break list, so that the next execution need not prepare; they are the first to be taken for another cursor.
class HandlePool {
public:
    explicit HandlePool(db2_connection& connection) : connection_(connection) {}
    HandlePool(const HandlePool&) = delete;
    ~HandlePool();

    /// Gives a detached cursor a handle, on the open list. At the limit, another cursor loses its own. 0 or -1.
    int open_db2_cursor(dbs_sql_cursor& cursor);

    void move_to_open_list(Handle handle);

    /// Frees the oldest handle there when more than `db2_retained_cursors` are waiting.
    void move_to_break_list(Handle handle);

    bool break_list_is_full() const;

    /// Detaches the handle's cursor. A handle that is retained is the next to be reused; any other is freed.
    void db2_release_cursor(Handle handle, bool retain);

    /// Frees the break list.
    void db2_close_free_cursors();

    const HandleList& open_list() const { return open_; }
    const HandleList& break_list() const { return broken_; }

    /// For a cursor that ends without having been closed.
    void forget_owner(Handle handle);

private:
    std::optional<Handle> choose_victim();
    int reuse(Handle handle, const HandleAttributes& wanted);
    std::optional<Handle> allocate(const HandleAttributes& wanted);
    void unlink(Handle handle, HandleList& destination, Handle position);

    db2_connection& connection_;
    HandleList open_, broken_;  // both oldest first
};

}  // namespace tarv::driver
