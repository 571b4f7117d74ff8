/*
 * Turns a table of free functions into a layer object that the framework can call through
 * `dbs_driver_ops`. Nearly every override makes the same choice at call time: the function if its
 * pointer is set, otherwise the base class's version with the same arguments. Operations without
 * an entry in the table, such as the attaching of sessions and cursors or the row actions, are not
 * overridden and so keep the base behaviour. No state is held besides the table, so whatever a
 * layer remembers between calls lives in its functions or in the records they are given.
 */
#include "driver/framework/layer_functions.h"

#include "driver/framework/server/table.h"

namespace tarv::driver {
namespace {

class FunctionLayer final : public dbs_driver_ops {
public:
    // The table is copied, so the caller's may be a temporary.
    explicit FunctionLayer(const LayerFunctions& functions) : f_(functions) {}

    LayerTraits traits() const override { return f_.traits; }

    // The qualified call to the base bypasses virtual dispatch; without the qualifier it would
    // come straight back here and recurse without end.
    int attach_server() override { return f_.attach_server ? f_.attach_server() : dbs_driver_ops::attach_server(); }
    int detach_server() override { return f_.detach_server ? f_.detach_server() : dbs_driver_ops::detach_server(); }
    int exec_server(int32_t kind, std::string& text) override {
        // The choice depends on the pointer, not on `kind`: a function that is set receives every
        // command, and has to pass on itself those it does not know.
        return f_.exec_server ? f_.exec_server(kind, text) : dbs_driver_ops::exec_server(kind, text);
    }

    int open_session(dbs_session& session) override {
        return f_.open_session ? f_.open_session(session) : dbs_driver_ops::open_session(session);
    }
    int close_session(dbs_session& session) override {
        return f_.close_session ? f_.close_session(session) : dbs_driver_ops::close_session(session);
    }
    int session_hook(dbs_session& session) override {
        return f_.session_hook ? f_.session_hook(session) : dbs_driver_ops::session_hook(session);
    }
    int exec_session(dbs_session& session, uint32_t word) override {
        return f_.exec_session ? f_.exec_session(session, word) : dbs_driver_ops::exec_session(session, word);
    }

    int table_action(dbs_cursor& cursor, uint32_t word, int32_t& argument) override {
        // The function gets the table instead of the cursor, so for a shadow table, which has its
        // own cursor, it gets the shadow table. The base takes the cursor itself.
        return f_.table_action ? f_.table_action(cursor.table, word, argument)
                               : dbs_driver_ops::table_action(cursor, word, argument);
    }
    std::optional<AlterResult> alter_table(dbs_session& session, const dbs_alter& alter, AlterMode mode) override {
        // Without a function the answer is `nullopt`, which tells the caller that the layer cannot
        // alter tables; a failed alteration has to be reported inside an `AlterResult`.
        return f_.alter_table ? f_.alter_table(session, alter, mode)
                              : dbs_driver_ops::alter_table(session, alter, mode);
    }
    bool compare_values(const dbs_column& old_column, const dbs_column& new_column) override {
        // The two comparisons fall back in opposite directions. Without a function this one
        // answers true, so a changed column is changed in the database too, while
        // `compare_values2` answers false and indexes on the same columns count as equal.
        return f_.compare_values ? f_.compare_values(old_column, new_column)
                                 : dbs_driver_ops::compare_values(old_column, new_column);
    }
    bool compare_values2(const dbs_index& old_index, const dbs_index& new_index) override {
        return f_.compare_values2 ? f_.compare_values2(old_index, new_index)
                                  : dbs_driver_ops::compare_values2(old_index, new_index);
    }

    std::unique_ptr<dbs_sql_cursor> open_cursor(dbs_sql_request& request) override {
        // A layer without this function yields a null cursor, which callers take as a failure to
        // prepare.
        return f_.open_cursor ? f_.open_cursor(request) : dbs_driver_ops::open_cursor(request);
    }
    int exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count) override {
        // From here to `close_cursor` the fallback is -1, not success, so a layer that opens
        // cursors needs these four functions as well.
        return f_.exec_cursor ? f_.exec_cursor(cursor, mode, row_count)
                              : dbs_driver_ops::exec_cursor(cursor, mode, row_count);
    }
    int fetch_cursor(dbs_sql_cursor& cursor) override {
        return f_.fetch_cursor ? f_.fetch_cursor(cursor) : dbs_driver_ops::fetch_cursor(cursor);
    }
    int break_cursor(dbs_sql_cursor& cursor) override {
        return f_.break_cursor ? f_.break_cursor(cursor) : dbs_driver_ops::break_cursor(cursor);
    }
    int close_cursor(dbs_sql_cursor& cursor) override {
        return f_.close_cursor ? f_.close_cursor(cursor) : dbs_driver_ops::close_cursor(cursor);
    }

    OperatorSupport supports_operator(int code, qp_operand* left, qp_operand* right) override {
        // The base class passes the code as a plain int; the table's functions take the
        // enumeration. Without a function every operator counts as one the database can evaluate.
        return f_.supports_operator ? f_.supports_operator(static_cast<QpCode>(code), left, right)
                                    : dbs_driver_ops::supports_operator(code, left, right);
    }
    // A plain pointer, not a function, so there is nothing to choose: null already means the
    // generator's own text.
    SqlDialect* dialect() override { return f_.dialect; }
    int create_single_row_table(dbs_session& session) override {
        return f_.create_single_row_table ? f_.create_single_row_table(session)
                                          : dbs_driver_ops::create_single_row_table(session);
    }
    std::string single_row_table() override {
        return f_.single_row_table ? f_.single_row_table() : dbs_driver_ops::single_row_table();
    }

    int table_params(dbs_dd& dd) override {
        return f_.table_params ? f_.table_params(dd) : dbs_driver_ops::table_params(dd);
    }
    int handle_ddinfo(dbs_dd& dd) override {
        return f_.handle_ddinfo ? f_.handle_ddinfo(dd) : dbs_driver_ops::handle_ddinfo(dd);
    }
    // The one call made without a test, since the base class has no default for it. A table with a
    // null `info` fails here at the first use, not when the layer is made.
    int info(dbs_column& column) override { return f_.info(column); }
    std::optional<DatabaseType> column_type(ValueType type, int32_t size) override {
        // The fallback leads back into this object: for a size of 10 the base fills a scratch
        // column with size 10, calls `info` above, and returns the `db_type` and `db_size` that
        // the table's function set.
        return f_.column_type ? f_.column_type(type, size) : dbs_driver_ops::column_type(type, size);
    }
    int db_align(ValueType type, size_t offset) override {
        // Without a function this reports an internal error, so a layer whose bind buffers are
        // aligned through this call must supply one.
        return f_.db_align ? f_.db_align(type, offset) : dbs_driver_ops::db_align(type, offset);
    }
    std::string dump_value(std::string_view value, ValueType type) override {
        return f_.dump_value ? f_.dump_value(value, type) : dbs_driver_ops::dump_value(value, type);
    }

    int blob_append(dbs_session& session, const BlobAddress& blob, std::string_view data) override {
        return f_.blob_append ? f_.blob_append(session, blob, data) : dbs_driver_ops::blob_append(session, blob, data);
    }
    int blob_clear(dbs_session& session, const BlobAddress& blob) override {
        return f_.blob_clear ? f_.blob_clear(session, blob) : dbs_driver_ops::blob_clear(session, blob);
    }
    int blob_size(dbs_session& session, const BlobAddress& blob, int32_t& size) override {
        return f_.blob_size ? f_.blob_size(session, blob, size) : dbs_driver_ops::blob_size(session, blob, size);
    }
    int blob_read(dbs_session& session, const BlobAddress& blob, int32_t position, const BlobReadTarget& target,
                  int32_t& size) override {
        return f_.blob_read ? f_.blob_read(session, blob, position, target, size)
                            : dbs_driver_ops::blob_read(session, blob, position, target, size);
    }

private:
    LayerFunctions f_;
};

}  // namespace

std::unique_ptr<dbs_driver_ops> dbs_make_layer(const LayerFunctions& functions) {
    return std::make_unique<FunctionLayer>(functions);
}

}  // namespace tarv::driver
