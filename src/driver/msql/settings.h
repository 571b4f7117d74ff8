#pragma once

#include <cstdint>
#include <string>

// The SQL Server layer's resources, registered when the layer is made and brought within their bounds at each attach.

namespace tarv::driver {

/// Bits of `MsqlSettings::init`; the numbers are those that the settings listing shows.
enum MsqlInit : uint32_t {
    MSQL_ARRAY_FETCH = 01,
    MSQL_ARRAY_INSERT = 02,
    MSQL_EXPLAIN = 04,
    MSQL_OBSOLETE_MODE = 02000,  // refuses the attach
    MSQL_PRINT_ERROR = 04000,
};

struct MsqlSettings {
    std::string dsn;
    std::string serverhost;
    int32_t max_arrsz = 1;
    int32_t lock_timeout = 10;  // seconds; -1 waits without a limit
    int32_t odbc_prof_all = 0;
    int32_t odbc_perf_stat = 0;
    int32_t odbc_long_queries = 0;
    int32_t odbc_query_timeout = 3000;  // milliseconds
    int32_t retained_cursors = 20;
    int32_t level1 = 0;
    int32_t opt_rows = 0;
    std::string join_hint;
    int32_t cursor_type = 1;
    int32_t log_warnings = 0;
    int32_t use_small_datatypes = -1;  // -1 until the attach decides
    int32_t array_fetch = 0;
    int32_t array_insert = 0;
    int32_t disable_varchar = 0;
    int32_t varchar_threshold = 7;
    std::string unicode_collation;
    std::string native_collation;
    int32_t disable_primarykey = 0;

    uint32_t init = 0;

    bool has(uint32_t bits) const { return (init & bits) != 0; }
};

MsqlSettings& msql_settings();

/// Adds the resources to the driver's table; a registration that fails is reported and the next one is tried.
void msql_read_resources();

/// Brings the loaded values within their bounds and lists them in the driver log. Running it again changes nothing.
void msql_check_settings();

void msql_print_settings();

/// The smallest SQL text buffer that the layer works with.
inline constexpr int32_t kMsqlMinSqlBuffer = 16000;

}  // namespace tarv::driver
