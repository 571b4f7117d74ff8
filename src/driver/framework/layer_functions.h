#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/query/operators.h"
#include "driver/framework/driver_ops.h"

namespace tarv::driver {

struct dbs_table;

/// A database layer as a table of free functions, one for each operation of `dbs_driver_ops` that the layer has.
/// An operation whose function is null keeps the framework's default; `info` is required.
struct LayerFunctions {
    LayerTraits traits;

    int (*attach_server)() = nullptr;
    int (*detach_server)() = nullptr;
    int (*exec_server)(int32_t kind, std::string& text) = nullptr;

    int (*open_session)(dbs_session&) = nullptr;
    int (*close_session)(dbs_session&) = nullptr;
    int (*session_hook)(dbs_session&) = nullptr;
    int (*exec_session)(dbs_session&, uint32_t word) = nullptr;

    /// The action on the cursor's table.
    int (*table_action)(dbs_table&, uint32_t word, int32_t& argument) = nullptr;
    std::optional<AlterResult> (*alter_table)(dbs_session&, const dbs_alter&, AlterMode) = nullptr;
    bool (*compare_values)(const dbs_column& old_column, const dbs_column& new_column) = nullptr;
    bool (*compare_values2)(const dbs_index& old_index, const dbs_index& new_index) = nullptr;

    std::unique_ptr<dbs_sql_cursor> (*open_cursor)(dbs_sql_request&) = nullptr;
    int (*exec_cursor)(dbs_sql_cursor&, uint32_t mode, int32_t& row_count) = nullptr;
    int (*fetch_cursor)(dbs_sql_cursor&) = nullptr;
    int (*break_cursor)(dbs_sql_cursor&) = nullptr;
    int (*close_cursor)(dbs_sql_cursor&) = nullptr;

    OperatorSupport (*supports_operator)(QpCode code, qp_operand* left, qp_operand* right) = nullptr;
    SqlDialect* dialect = nullptr;  // lives as long as the process
    int (*create_single_row_table)(dbs_session&) = nullptr;
    std::string (*single_row_table)() = nullptr;

    int (*table_params)(dbs_dd&) = nullptr;
    int (*handle_ddinfo)(dbs_dd&) = nullptr;
    int (*info)(dbs_column&) = nullptr;
    std::optional<DatabaseType> (*column_type)(ValueType type, int32_t size) = nullptr;
    int (*db_align)(ValueType type, size_t offset) = nullptr;
    std::string (*dump_value)(std::string_view value, ValueType type) = nullptr;

    int (*blob_append)(dbs_session&, const BlobAddress&, std::string_view data) = nullptr;
    int (*blob_clear)(dbs_session&, const BlobAddress&) = nullptr;
    int (*blob_size)(dbs_session&, const BlobAddress&, int32_t& size) = nullptr;
    int (*blob_read)(dbs_session&, const BlobAddress&, int32_t position, const BlobReadTarget& target,
                     int32_t& size) = nullptr;
};

/// The operations record that calls `functions`.
std::unique_ptr<dbs_driver_ops> dbs_make_layer(const LayerFunctions& functions);

}  // namespace tarv::driver
