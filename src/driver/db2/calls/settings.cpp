/*
 * Turns named resources and environment variables into the driver's settings and the properties it
 * declares to the common layer. `initialize_driver_fixed_properties` comes first: it fills the
 * limits and registers a table whose entries point into one static `Db2Resources`. Once the
 * resources are loaded there, `db2_init_settings` brings the raw values within bounds and stores
 * them in `db2_settings()`. `initialize_driver_variable_properties` reads that result, so it has
 * to run after it.
 */
#include "driver/db2/calls/settings.h"

#include <algorithm>

#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/db2/cli/cli.h"
#include "env/settings/variables.h"
#include "text/store_mode.h"

namespace tarv::driver {
namespace {

// This and the next constant replace negative resource values. The table in `add_resources`
// repeats them as text, "100" and "20", for resources that are not given, so a change belongs in
// both places.
constexpr int32_t kDefaultOpenHandles = 100;
constexpr int32_t kDefaultRetainedCursors = 20;
constexpr int32_t kMinSqlBuffer = 32000;
constexpr int32_t kDefaultJoinedTables = 999;

// The values as given, before any bounds are applied.
struct Db2Resources {
    int32_t max_open_handles, max_array_size, max_ret_rows, opt_level, minmem, array_fetch, array_insert, opt_rows;
    int32_t level1, hints, retained_cursors, oj_help_opt_choose_index, alter_table_volatile, trace;
    std::string trace_name;
    int32_t rdbms_is_unicode, version;
    std::string cli_library;
};

Db2Resources& resources() {
    // Static because the resource table holds the addresses of its members, which are written
    // after `add_resources` has returned.
    static Db2Resources instance{};
    return instance;
}

void add_resources() {
    constexpr uint32_t kEnv = kResourceFromEnv;
    Db2Resources& values = resources();
    const al_resource table[] = {
        {"db2_max_open_handles", &values.max_open_handles, "100", kEnv},
        {"db2_max_array_size", &values.max_array_size, "-1", kEnv},
        {"db2_max_ret_rows", &values.max_ret_rows, "-1", kEnv},
        {"db2_opt_level", &values.opt_level, "0", kEnv},
        {"db2_minmem", &values.minmem, "1", kEnv},
        {"db2_array_fetch", &values.array_fetch, "1", kEnv},
        {"db2_array_insert", &values.array_insert, "0", kEnv},
        {"db2_opt_rows", &values.opt_rows, "5", kEnv},
        {"db2_level1", &values.level1, "0", kEnv | kResourceOctal},
        {"db2_hints", &values.hints, "01", kEnv},
        {"db2_retained_cursors", &values.retained_cursors, "20", kEnv},
        {"oj_help_opt_choose_index", &values.oj_help_opt_choose_index, "0", kEnv},
        {"db2_alter_table_volatile", &values.alter_table_volatile, "0", kEnv},
        {"db2_trace", &values.trace, "0", kEnv},
        {"db2_trace_name", &values.trace_name, "", kEnv},
        {"db2_rdbms_is_unicode", &values.rdbms_is_unicode, "-1", kEnv},
        {"db2_version", &values.version, "-1", kEnv},
        // Not from the environment, which a client can set.
        {"db2_cli_library", &values.cli_library, "libdb2"},
    };
    for (const al_resource& resource : table) dbs_res_add(resource);
}

/// The switches as the word that the log shows.
uint32_t db2_init(const Db2Settings& settings) {
    // Array fetch together with printed errors gives 0x1 | 0x80 = 0x81, which `db2_print_settings`
    // shows in octal as 0201.
    return (settings.array_fetch ? 0x1 : 0) | (settings.array_insert ? 0x2 : 0) | (settings.explain ? 0x4 : 0) |
           (settings.print_errors ? 0x80 : 0) | (settings.alter_table_volatile ? 0x8000 : 0);
}

// Values other than 0 and 2 select the process's own file, so 1, 7 and -1 all do.
TraceMode trace_mode(int32_t value) {
    if (value == 0) return TraceMode::kOff;
    return value == static_cast<int32_t>(TraceMode::kSharedFile) ? TraceMode::kSharedFile : TraceMode::kOwnFile;
}

}  // namespace

Db2Settings& db2_settings() {
    static Db2Settings instance;
    return instance;
}

void initialize_driver_fixed_properties() {
    dbs_log_trace("\ninitialize_driver_fixed_properties ");
    const bool unicode = TSSmbstore_mode() == StoreMode::kUtfT;
    // The assignment replaces the whole object, and members not listed return to their defaults.
    // Flags added by `initialize_driver_variable_properties` would be lost if this ran after it.
    dbs_properties() = {
        .column_format = 6,
        .max_table_columns = 500,
        .max_column_size = unicode ? 32672 : 254,
        .max_tstring_part_size = unicode ? 32670 : 251,
        .max_raw_column_size = 254,
        .array_mode = ArrayMode::kByElement,
        .wide_strings = 1,
        .column_prefix = "t_",
        .users_file = "lib/db2/db2_users",
        .groups_file = "lib/db2/db2_groups",
        .old_params_file = "lib/db2/db2_storage",
        .storage_params_file = "lib/db2/db2_storage_param",
        .driver_params_file = "lib/db2/db2_driver_param",
        .profile_resource = "db2prof",
        .statistics_resource = "db2stat",
        // A bound text may be as long as the longest string column.
        .max_string_length = unicode ? 32672 : 254,
    };
    add_resources();
}

void initialize_driver_variable_properties() {
    dbs_log_trace("\ninitialize_driver_variable_properties ");
    dbs_log_trace("\nDriver variable property settings\n");
    const Db2Settings& settings = db2_settings();
    dbs_server_property& properties = dbs_properties();
    properties.concat_operator = "||";
    properties.bind_marker = "?";
    properties.timestamp_format = "TIMESTAMP('%s')";
    properties.raw_concat_pattern = "(x'%1'||%2.%3)";
    // Bits are added to what is already set. A second run therefore does not clear a bit whose
    // setting has been switched off since.
    properties.sql_flags |= kSqlArrayFetch | kSqlArrayInsert | kSqlIndicatorArrays | kSqlCorrelatedChanges |
                            kSqlCastAverage | kSqlSupportsUnicodeMode;
    if (TSSis_utft()) properties.sql_flags |= kSqlUnicodeText;
    properties.sql_flags2 |= kSql2JoinCorrelationNames | kSql2AnsiOuterJoins | kSql2BlobsNotInserted;
    if (settings.oj_help_opt_choose_index) properties.sql_flags2 |= kSql2RepeatJoinConditions;
    properties.indicator_size = sizeof(cli::SQLINTEGER);
    properties.array_fetch_default = true;
    properties.array_insert = settings.array_insert;
    // The narrowing loses nothing, because `db2_init_settings` clamps the array size to 1 through
    // INT16_MAX. Without array fetch the default is one row, while the insert size below keeps the
    // configured value whether or not array insert is on.
    properties.default_array_size = static_cast<int16_t>(settings.array_fetch ? settings.array_size : 1);
    properties.insert_array_size = settings.array_size;
    const int32_t joined = dbs_settings().max_tables_joined;
    // A limit of 0 or less counts as not set and becomes 999.
    properties.joined_tables_limit = joined > 0 ? joined : kDefaultJoinedTables;
    properties.cross_join_as_inner = true;
    properties.empty_string_binds = true;
}

void db2_init_settings() {
    const Db2Resources& given = resources();
    // Worked out first because it also caps the retained cursors: with 10 open handles and -1
    // retained cursors, the default of 20 is cut to 10. Only negative values take the default; 0
    // stays 0.
    const int32_t handles = given.max_open_handles < 0 ? kDefaultOpenHandles : given.max_open_handles;
    // This decides the kHintOptimizeRows bit whatever `db2_hints` says: 5 rows with hints 02 give
    // 03, and 0 rows with hints 03 give 02.
    const int32_t opt_rows = std::max(given.opt_rows, 0);
    // Replaces all settings, including a version and Unicode state found at a logon, so it belongs
    // before the first one. An array size of -1 becomes 1 and 40000 becomes 32767. DB2_EXPLAIN and
    // DB2_PRINT_ERROR count by presence, so even the value 0 switches them on.
    db2_settings() = {
        .cli_library = given.cli_library,
        .instance = al_getenv("DB2INSTANCE").value_or(""),
        .max_open_handles = handles,
        .retained_cursors =
            std::min(given.retained_cursors < 0 ? kDefaultRetainedCursors : given.retained_cursors, handles),
        .opt_rows = opt_rows,
        .max_ret_rows = std::max(given.max_ret_rows, 0),
        .array_size = std::clamp<int32_t>(given.max_array_size, 1, INT16_MAX),
        .opt_level = given.opt_level,
        .hints = opt_rows != 0 ? given.hints | kHintOptimizeRows : given.hints & ~kHintOptimizeRows,
        .array_fetch = given.array_fetch != 0,
        .array_insert = given.array_insert != 0,
        .explain = al_getenv("DB2_EXPLAIN").has_value(),
        .print_errors = al_getenv("DB2_PRINT_ERROR").has_value(),
        .alter_table_volatile = given.alter_table_volatile != 0,
        .level1 = given.level1 != 0,
        .oj_help_opt_choose_index = given.oj_help_opt_choose_index != 0,
        .trace = trace_mode(given.trace),
        .trace_name = given.trace_name,
        .version = given.version,
        .rdbms_is_unicode = given.rdbms_is_unicode,
    };
    // Only raises the buffer: 8000 becomes 32000, while 64000 is kept.
    dbs_settings().max_sql_buffer = std::max(dbs_settings().max_sql_buffer, kMinSqlBuffer);
    db2_print_settings();
}

void db2_print_settings() {
    if (!dbs_logging(kDbsLogDebug)) return;
    const Db2Settings& settings = db2_settings();
    const std::string rule(80, '-');
    // Held to the end of the function, so that the separate prints below are made under one lock.
    const dbs_log_lock lock;
    dbs_log_printf("\n%s\n\t\t\t   EFFECTIVE DB2 DRIVER SETTINGS\n%s\n", rule.c_str(), rule.c_str());
    dbs_log_printf(
        "\tDB2INSTANCE\t\t\t: %s\n\tdb2_init\t\t\t: %#o\n\tdb2_max_open_handles\t\t: %d\n"
        "\tdb2_opt_rows\t\t\t: %d\n",
        settings.instance.c_str(), db2_init(settings), settings.max_open_handles, settings.opt_rows);
    // These are the values in force, so the array size shown can differ from the one configured.
    dbs_log_printf(
        "\tdb2_array_insert\t\t: %d\n\tdb2_array_fetch\t\t\t: %d\n\tdb2_max_array_size\t\t: %d\n"
        "\tdb2_max_ret_rows\t\t: %d\n\tdb2_opt_level\t\t\t: %d\n",
        settings.array_insert, settings.array_fetch, settings.array_size, settings.max_ret_rows, settings.opt_level);
    dbs_log_printf("\tmax_sql_buffer\t\t\t: %d\n\tdb2_hints\t\t\t: %#o\n\tdb2_retained_cursors\t\t: %d\n%s\n",
                   dbs_settings().max_sql_buffer, settings.hints, settings.retained_cursors, rule.c_str());
}

}  // namespace tarv::driver
