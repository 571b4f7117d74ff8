#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "driver/framework/dictionary/alter_table.h"
#include "driver/framework/dictionary/dictionary.h"

namespace tarv {
struct qp_operand;
}

namespace tarv::driver {

struct dbs_cursor;
struct dbs_session;
struct dbs_sql_cursor;
struct dbs_sql_request;
class SqlDialect;

/// What a layer tells about itself when it is created.
struct LayerTraits {
    uint32_t level = 0;        // ServerLevel bits, for the client
    int32_t max_sessions = 0;  // unless the resource qdm_max_sessions says otherwise
};

/// The type and size under which the database holds a value. The codes are the layer's own.
struct DatabaseType {
    int32_t type = 0;
    int32_t size = 0;
};

/// One BLOB: a column of the row that has the uuid.
struct BlobAddress {
    const dbs_dd& dd;
    const dbs_column& column;
    std::string_view uuid;
};

/// Where a BLOB read goes. `place` is called once, before anything is read, with the number of bytes that the BLOB
/// holds from the position on, but at most `limit`; it answers where they go.
struct BlobReadTarget {
    int32_t limit = 0;
    std::function<char*(int32_t size)> place;
};

/// Whether the database can evaluate an operator on two operands.
enum class OperatorSupport { kError = -1, kInDatabase = 0, kAfterFetch = 1, kNever = 2 };

/// What a database layer does for the framework. A layer overrides what it has; the defaults are what the framework
/// falls back on. Its constructor fills the fixed part of `dbs_properties()` and adds its resources.
///
/// Unless said otherwise an operation returns 0, or -1 with `dbs_errno` set. The rest of the driver reaches the cursor
/// operations through sql/cursor_calls.h, and the commands through `dbs_exec_session`, `dbms_exec_table` and
/// `dbms_exec_row`, which keep the transaction's state, the logs and the measurements.
class dbs_driver_ops {
public:
    virtual ~dbs_driver_ops() = default;

    virtual LayerTraits traits() const = 0;

    /// Runs once the resources are loaded. After a failure, `detach_server` is called to release what was made.
    virtual int attach_server() { return 0; }
    virtual int detach_server() { return 0; }

    /// A server-wide command, which may also come before the attach. The answer replaces `text`.
    /// An override passes what it does not know to this one.
    virtual int exec_server(int32_t kind, std::string& text);

    /// A session is attached for each client session, and opened only once: detached ones are kept for reuse.
    virtual int attach_session(dbs_session&) { return 0; }
    virtual int open_session(dbs_session&) { return 0; }
    virtual int detach_session(dbs_session&) { return 0; }
    virtual int close_session(dbs_session&) { return 0; }

    /// Called whenever the session has been given a name.
    virtual int session_hook(dbs_session&) { return 0; }

    /// `word` is a TransactionCommand with its flags.
    virtual int exec_session(dbs_session&, uint32_t /*word*/) { return 0; }

    virtual int attach_cursor(dbs_cursor&) { return 0; }
    virtual int detach_cursor(dbs_cursor&) { return 0; }

    /// Before the first action on a cursor, and when the session closes.
    virtual int open_table(dbs_cursor&) { return 0; }
    virtual int close_table_cursor(dbs_cursor&) { return 0; }

    /// `word` is a TableCommand with its flags. It is repeated for a shadow table, on a cursor of that table.
    virtual int table_action(dbs_cursor&, uint32_t /*word*/, int32_t& /*argument*/) { return 0; }

    /// For a layer that takes row images instead of SQL: they are in the cursor's row. A layer that has row actions
    /// says so; for the others every row action succeeds at once, untimed.
    virtual bool has_row_action() const { return false; }
    virtual int row_action(dbs_cursor&, uint32_t /*word*/, int32_t /*argument*/) { return 0; }

    /// Nothing when the layer cannot alter tables at all.
    virtual std::optional<AlterResult> alter_table(dbs_session&, const dbs_alter&, AlterMode) { return std::nullopt; }

    /// Whether a column whose size or type changed must change in the database too.
    virtual bool compare_values(const dbs_column& /*old_column*/, const dbs_column& /*new_column*/) { return true; }

    /// Whether two indexes on the same columns differ all the same.
    virtual bool compare_values2(const dbs_index&, const dbs_index&) { return false; }

    /// Generates and prepares the statement; null on failure. `request` outlives the cursor.
    virtual std::unique_ptr<dbs_sql_cursor> open_cursor(dbs_sql_request& request);

    /// Executes with the values that the request's lists point at. `mode` holds ExecuteMode bits; `row_count` receives
    /// the rows that an UPDATE or DELETE changed.
    virtual int exec_cursor(dbs_sql_cursor&, uint32_t /*mode*/, int32_t& /*row_count*/) { return -1; }

    /// Delivers the next row to the request's output list. At the end: -1 with `dbs_errno` 110.
    virtual int fetch_cursor(dbs_sql_cursor&) { return -1; }

    /// Abandons the result; the cursor can be executed again.
    virtual int break_cursor(dbs_sql_cursor&) { return -1; }

    /// The cursor is destroyed afterwards, even when this fails.
    virtual int close_cursor(dbs_sql_cursor&) { return -1; }

    /// `right` is null for an operator with one operand. May mark operands that need a cast.
    virtual OperatorSupport supports_operator(int /*code*/, qp_operand* /*left*/, qp_operand* /*right*/) {
        return OperatorSupport::kInDatabase;
    }

    /// The layer's own forms of SQL text; null for the generator's.
    virtual SqlDialect* dialect() { return nullptr; }

    /// Creates the table with one row, where the database needs one; and the text that stands for it in FROM.
    virtual int create_single_row_table(dbs_session&) { return 0; }
    virtual std::string single_row_table() { return "--"; }

    /// Sets the `idxopt` of the table and the `opt` of its indexes; see `qdb_default_table_params`.
    virtual int table_params(dbs_dd&) { return 0; }

    /// Sets the `phys_name` of the table and of its shadow table.
    virtual int handle_ddinfo(dbs_dd&) { return 0; }

    /// Sets the `db_type` and `db_size` of a column, from its other members.
    virtual int info(dbs_column& column) = 0;

    /// The same for a value that is no column; nothing on failure.
    virtual std::optional<DatabaseType> column_type(ValueType type, int32_t size);

    /// The bytes to skip before a value of `type` at `offset` of a bind buffer; -1 on failure.
    virtual int db_align(ValueType type, size_t offset);

    /// A value in a bind buffer, as the driver log shows it.
    virtual std::string dump_value(std::string_view value, ValueType type);

    virtual int blob_append(dbs_session&, const BlobAddress&, std::string_view data);
    virtual int blob_clear(dbs_session&, const BlobAddress&);
    virtual int blob_size(dbs_session&, const BlobAddress&, int32_t& size);

    /// Reads from `position`, which counts from 1; `size` receives how much there was.
    virtual int blob_read(dbs_session&, const BlobAddress&, int32_t position, const BlobReadTarget& target,
                          int32_t& size);
};

/// The layer that this process serves.
dbs_driver_ops& dbs_layer();

}  // namespace tarv::driver
