#include "driver/msql/settings.h"

#include <algorithm>

#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "env/settings/variables.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr int32_t kDefaultRetainedCursors = 20;

/// Reduces every doubled backslash to one.
void undouble_backslashes(std::string& text) {
    for (size_t at = text.find("\\\\"); at != std::string::npos; at = text.find("\\\\", at + 1)) text.erase(at, 1);
}

const char* lock_timeout_words(int32_t seconds) {
    if (seconds == -1) return "(wait without timeout)";
    return seconds == 0 ? "(no wait)" : "";
}

}  // namespace

MsqlSettings& msql_settings() {
    static MsqlSettings instance;
    return instance;
}

void msql_read_resources() {
    constexpr uint32_t kEnv = kResourceFromEnv;
    MsqlSettings& s = msql_settings();
    const al_resource table[] = {
        {"msql_dsn", &s.dsn, "", kEnv},
        {"msql_serverhost", &s.serverhost, "(local)", kEnv | kResourceNoUnescape},
        {"msql_max_arrsz", &s.max_arrsz, "1", kEnv},
        {"msql_lock_timeout", &s.lock_timeout, "10", kEnv},
        {"msql_odbc_prof_all", &s.odbc_prof_all, "0", kEnv},
        {"msql_odbc_perf_stat", &s.odbc_perf_stat, "0", kEnv},
        {"msql_odbc_long_queries", &s.odbc_long_queries, "0", kEnv},
        {"msql_odbc_query_timeout", &s.odbc_query_timeout, "3000", kEnv},
        {"msql_retained_cursors", &s.retained_cursors, "20", kEnv},
        {"msql_level1", &s.level1, "0", kEnv},
        {"msql_opt_rows", &s.opt_rows, "0", kEnv},
        {"msql_join_hint", &s.join_hint, "", kEnv},
        {"msql_cursor_type", &s.cursor_type, "1", kEnv},
        {"msql_log_warnings", &s.log_warnings, "0", kEnv},
        {"msql_use_small_datatypes", &s.use_small_datatypes, "-1", kEnv},
        {"msql_array_fetch", &s.array_fetch, "0", kEnv},
        {"msql_array_insert", &s.array_insert, "0", kEnv},
        {"msql_disable_varchar__deprecated", &s.disable_varchar, "0", kEnv},
        {"msql_varchar_threshold", &s.varchar_threshold, "7", kEnv},
        {"msql_unicode_collation", &s.unicode_collation, "", kEnv},
        {"msql_native_collation", &s.native_collation, "", kEnv},
        {"msql_disable_primarykey", &s.disable_primarykey, "0", kEnv},
    };
    for (const al_resource& resource : table) dbs_res_add(resource);
}

void msql_check_settings() {
    MsqlSettings& s = msql_settings();
    int32_t& buffer = dbs_settings().max_sql_buffer;
    buffer = std::max(buffer, kMsqlMinSqlBuffer);
    s.lock_timeout = std::max(s.lock_timeout, -1);
    s.max_arrsz = std::max(s.max_arrsz, 1);
    if (al_getenv("MSQL_PRINT_ERROR")) s.init |= MSQL_PRINT_ERROR;
    if (s.array_fetch > 0) s.init |= MSQL_ARRAY_FETCH;
    if (s.array_insert > 0) s.init |= MSQL_ARRAY_INSERT;
    if (s.retained_cursors < 0) s.retained_cursors = kDefaultRetainedCursors;
    if (s.join_hint != "HASH" && s.join_hint != "LOOP" && s.join_hint != "MERGE") s.join_hint.clear();
    if (al_getenv("MSQL_EXPLAIN")) s.init |= MSQL_EXPLAIN;
    undouble_backslashes(s.serverhost);
    msql_print_settings();
}

void msql_print_settings() {
    if (!dbs_logging(kDbsLogDebug)) return;
    const MsqlSettings& s = msql_settings();
    const auto bit = [&s](uint32_t flag) { return s.has(flag) ? 1 : 0; };
    const std::string rule(80, '-');
    const dbs_log_lock lock;
    dbs_log_printf("\n%s\n\t\t\t   EFFECTIVE MSQL DRIVER SETTINGS\n%s\n", rule.c_str(), rule.c_str());
    dbs_log_printf(
        "\tmsql_dsn\t\t\t: %s\n\tmsql_serverhost\t\t\t: %s\n\tmsql_init\t\t\t: %#5o\n\t  %#05o:%s\t: %d\n"
        "\t  %#05o:%s\t: %d\n\t  %#05o:%s\t\t: %d\n\t  %#05o:%s\n\t  %#05o:%s\t: %d\n",
        s.dsn.c_str(), s.serverhost.c_str(), s.init, MSQL_ARRAY_FETCH, "MSQL_ARRAY_FETCH", bit(MSQL_ARRAY_FETCH),
        MSQL_ARRAY_INSERT, "MSQL_ARRAY_INSERT", bit(MSQL_ARRAY_INSERT), MSQL_EXPLAIN, "MSQL_EXPLAIN", bit(MSQL_EXPLAIN),
        MSQL_OBSOLETE_MODE, "(obsolete)", MSQL_PRINT_ERROR, "MSQL_PRINT_ERROR", bit(MSQL_PRINT_ERROR));
    dbs_log_printf(
        "\tmsql_max_arrsz\t\t\t: %d\n\tmsql_array_fetch\t\t: %d\n\tmsql_array_insert\t\t: %d\n"
        "\tmsql_log_warnings\t\t: %d\n\tmsql_use_small_datatypes\t: %d\n",
        s.max_arrsz, s.array_fetch, s.array_insert, s.log_warnings, s.use_small_datatypes);
    const std::string timeout_words = s.lock_timeout > 0 ? formatted("(timeout after %d seconds)", s.lock_timeout)
                                                         : lock_timeout_words(s.lock_timeout);
    dbs_log_printf(
        "\tmsql_lock_timeout\t\t: %d %s\n\tmax_sql_buffer\t\t: %d\n\tmsql_odbc_prof_all\t\t: %d\n"
        "\tmsql_odbc_perf_stat\t\t: %d\n\tmsql_odbc_long_queries\t\t: %d\n\tmsql_odbc_query_timeout\t\t: %d\n",
        s.lock_timeout, timeout_words.c_str(), dbs_settings().max_sql_buffer, s.odbc_prof_all, s.odbc_perf_stat,
        s.odbc_long_queries, s.odbc_query_timeout);
    dbs_log_printf("\tmsql_retained_cursors\t\t: %d\n\tmsql_opt_rows\t\t\t: %d\n%s\n", s.retained_cursors, s.opt_rows,
                   rule.c_str());
}

}  // namespace tarv::driver
