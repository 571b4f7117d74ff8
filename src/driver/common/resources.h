#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "env/settings/resources.h"

namespace tarv::driver {

/// The language rows joined with INNER JOIN: a row without its languages' rows is not read.
inline constexpr int32_t kMleInnerJoin = 0;

/// The values of the resources that every driver has, under their names. The defaults are in the resource table.
struct DriverSettings {
    std::string locale;
    int32_t qdm_max_session_schedule;
    int32_t qdm_max_sessions;
    int32_t rds_full;
    int32_t tt_sql_trace;
    int32_t dbslog;
    std::string dbslog_name;
    int32_t dbsinit;
    int32_t max_sql_buffer;
    int32_t max_sql_input_binds;
    int32_t max_tables_joined;
    int32_t cs_owner;
    int32_t enable_refmsg;
    int32_t use_binary_columns;
    int32_t use_shm_info;
    int32_t shm_max_dd_cache_size;
    int32_t hint_idx_weight_equal;
    int32_t hint_idx_weight_range;
    double hint_idx_weight_factor;
    std::string concat_expr;
    int32_t mle_join_type;  // of a table to its languages' rows: kMleInnerJoin, or LEFT, RIGHT or FULL
    int32_t audit_mask;
    int32_t tarv_sql_trace;
    int32_t tarv_sql_cacherows;
    int32_t tarv_sql_compat_roles;
    int32_t round_floats_if_cast_to_double;
};

/// Bit of `dbsinit`: a parent row is not locked while a reference to it is checked.
inline constexpr int32_t kOptimisticReferenceChecks = 01;

DriverSettings& dbs_settings();
/// The table that holds the driver's resources.
ResourceTable dbs_res_table();

/// Reads "lib/defaults/db_resource" and then the file that USR_DBS_RES names.
/// `client_path` is what the client sent at attach: for some environments, dictionaries are never shared.
void dbs_res_load(std::string_view client_path = {});

/// Adds a resource of the database layer; its variable must outlive the process's use of the table.
/// A failure is reported as an internal error.
int dbs_res_add(const al_resource& resource);

/// Allows a resource to be changed at run time. A failure is reported as an internal error.
int dbs_res_on_change(std::string_view name, std::function<int()> on_change);

/// Applies run-time commands such as "DBSLOG+01000". 0 or -1.
int dbs_res_command(std::string_view commands);

/// Applies a command to the driver's table or to the program's other resources. False, without complaint, when neither
/// has a resource of that name that can be changed now.
bool dbs_res_change_if_possible(std::string_view command);

/// Lists the table in the driver log, under kDbsLogDebug.
void dbs_res_print();

bool dbs_is_erp_tmp(std::string_view client_path);

}  // namespace tarv::driver
