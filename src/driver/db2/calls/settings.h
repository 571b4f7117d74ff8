#pragma once

#include <cstdint>
#include <string>

namespace tarv::driver {

/// Bits of `db2_hints`.
enum Db2Hint : int32_t { kHintOptimizeRows = 01, kHintFetchFirst = 02 };

enum class TraceMode : int32_t { kOff = 0, kOwnFile = 1, kSharedFile = 2 };

/// The settings in force: the DB2 resources and environment variables, brought within their bounds.
struct Db2Settings {
    std::string cli_library;
    std::string instance;
    int32_t max_open_handles = 0;  // of one session
    int32_t retained_cursors = 0;
    int32_t opt_rows = 0;
    int32_t max_ret_rows = 0;  // 0 for no limit
    int32_t array_size = 1;
    int32_t opt_level = 0;
    int32_t hints = 0;
    bool array_fetch = false;
    bool array_insert = false;
    bool explain = false;
    bool print_errors = false;
    bool alter_table_volatile = false;
    bool level1 = false;
    bool oj_help_opt_choose_index = false;
    TraceMode trace = TraceMode::kOff;
    std::string trace_name;

    // Negative until the first logon has asked the database.
    int32_t version = -1;
    int32_t rdbms_is_unicode = -1;
};

Db2Settings& db2_settings();

/// Fills the limits and file names of `dbs_properties()`, and adds the DB2 resources to the driver's table.
void initialize_driver_fixed_properties();

/// Fills what `dbs_properties()` says about the SQL dialect, from the settings.
void initialize_driver_variable_properties();

/// Works the settings out, once the resource files are loaded.
void db2_init_settings();

void db2_print_settings();

}  // namespace tarv::driver
