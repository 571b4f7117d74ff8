/*
 * Supplies the fallbacks that a database layer inherits, and the lookup of the layer in use. The
 * fallbacks come in three sorts: some do the work through the framework, one derives its answer
 * from the layer's own `info`, and the rest report an internal error or give no cursor.
 */
#include "driver/framework/driver_ops.h"

#include "driver/common/errors.h"
#include "driver/common/value_format.h"
#include "driver/framework/server/server.h"
#include "driver/framework/server/system_commands.h"
#include "driver/framework/sql/sql_cursor.h"

namespace tarv::driver {

dbs_driver_ops& dbs_layer() {
    // Reached for every row of every cursor; the server record never moves.
    static dbs_server& server = dbs_get_server();
    // The pointer is read afresh on each call, unlike the server record, so a layer must have been
    // set before the first call.
    return *server.layer;
}

int dbs_driver_ops::exec_server(int32_t kind, std::string& text) {
    return dbs_exec_server(kind, text);
}

std::unique_ptr<dbs_sql_cursor> dbs_driver_ops::open_cursor(dbs_sql_request&) {
    return nullptr;
}

std::optional<DatabaseType> dbs_driver_ops::column_type(ValueType type, int32_t size) {
    dbs_column scratch;
    scratch.type = type;
    scratch.size = size;
    // `info` is virtual, so the layer's own mapping decides; it sees only type and size, the other
    // members keep their initial values.
    if (info(scratch) < 0) return std::nullopt;
    return DatabaseType{scratch.db_type, scratch.db_size};
}

int dbs_driver_ops::db_align(ValueType, size_t) {
    return dbs_internal_error(Condition::kUnexpected, {"db_align"});
}

std::string dbs_driver_ops::dump_value(std::string_view value, ValueType) {
    return dbs_format_hex(value);
}

int dbs_driver_ops::blob_append(dbs_session&, const BlobAddress&, std::string_view) {
    return dbs_internal_error(Condition::kNotImplemented, {"blob_append"});
}

int dbs_driver_ops::blob_clear(dbs_session&, const BlobAddress&) {
    return dbs_internal_error(Condition::kNotImplemented, {"blob_clear"});
}

// `size` is left untouched here.
int dbs_driver_ops::blob_size(dbs_session&, const BlobAddress&, int32_t&) {
    return dbs_internal_error(Condition::kNotImplemented, {"blob_size"});
}

int dbs_driver_ops::blob_read(dbs_session&, const BlobAddress&, int32_t, const BlobReadTarget&, int32_t&) {
    return dbs_internal_error(Condition::kNotImplemented, {"blob_read"});
}

}  // namespace tarv::driver
