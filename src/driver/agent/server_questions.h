// The SQL engine's questions about the database that this driver serves, answered from its server properties.
#pragma once

#include <cstdint>
#include <span>

namespace tarv::driver {

// Each answers 1 for yes and 0 for no. Nothing in the driver asks them: its row sources read the properties.

/// Whether parameters are written as markers: the properties name a marker.
int32_t sql_server_uses_parameter_markers();
int32_t sql_server_first_native_switch();
int32_t sql_server_takes_derived_tables();
int32_t sql_server_second_native_switch();
int32_t sql_server_is_null_on_columns_only();
/// The switch that follows "IS NULL on columns only" in the properties.
int32_t sql_server_following_switch();
/// Whether a join without a condition is written with the CROSS JOIN keyword.
int32_t sql_server_takes_cross_join();
int32_t sql_server_takes_full_outer_joins();
int32_t sql_server_binds_empty_strings();
int32_t sql_server_pads_strings();
/// The text of the database's one-row table, cut to fit and terminated in `buffer`, which it returns.
char* sql_server_single_row_table(std::span<char> buffer);
/// 1 when the database sorts as the SQL engine's first order kind does, else 2.
int32_t sql_server_sort_order_kind();

}  // namespace tarv::driver
