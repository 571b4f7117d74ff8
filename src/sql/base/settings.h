#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The engine's settings: database resources, taken as they stand at each call (their registered value, or the
// default text while no table holds them), and two environment switches read once per process.

namespace tarv {

struct al_resource;

/// A program whose resources lie in a table of its own (a driver) names it here; the engine looks there first.
void sql_set_resource_table(std::span<al_resource> table);

int32_t sql_resource_tarv_sql_trace();   // default 0
int32_t sql_resource_tt_sql_trace();     // default 0
int32_t sql_resource_stmt_cache_size();  // tarv_sql_stmt_cache_size, default -1
int32_t sql_resource_cacherows();        // tarv_sql_cacherows, default -1
/// tarv_sql_soft_close_delay: kSoftCloseOff (the default), or the delay, values below 0 counting as 0.
inline constexpr int32_t kSoftCloseOff = -1;
int32_t sql_resource_soft_close_delay();
bool sql_resource_compat_roles();  // tarv_sql_compat_roles, default 0
int32_t sql_resource_rds_full();   // default 5

/// 1 unless TARV_SQL_CLB converts with atoi to non-zero; read once.
int32_t sql_clb_setting();
/// 1 (enabled) unless DISABLE_COMBO_OPTIMIZATION converts with atoi to non-zero; read once.
int32_t sql_disable_combo_optimization();

/// Tests read the switches again from the environment.
void sql_reset_environment_switches_for_test();

}  // namespace tarv
