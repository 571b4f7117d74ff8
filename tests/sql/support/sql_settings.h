#pragma once

#include <cstdint>

// The database resources that the SQL engine reads, held as a program's own table, so that a test can set them
// without a logon and whether or not an earlier case logged on.

namespace tarv::test {

struct SQLSettings {
    int32_t tarv_sql_trace = 0;
    int32_t tt_sql_trace = 0;
    int32_t tarv_sql_cacherows = -1;
    int32_t tarv_sql_stmt_cache_size = -1;
    int32_t tarv_sql_soft_close_delay = -1;
    int32_t tarv_sql_compat_roles = 0;
    int32_t rds_full = 5;
};

/// The settings of this environment, which the engine reads from the first call on.
SQLSettings& sql_settings();

/// Sets the trace flags and makes the SQL trace logger take them.
void set_sql_trace(int32_t flags);

}  // namespace tarv::test
