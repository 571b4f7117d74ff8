#include "sql/support/sql_settings.h"

#include <vector>

#include "env/settings/resources.h"
#include "sql/base/logger.h"
#include "sql/base/settings.h"
#include "util/process_state.h"

namespace tarv::test {

SQLSettings& sql_settings() {
    // Each environment starts from the defaults, as the client's resources do.
    static SQLSettings& settings = forgettable(*new SQLSettings);
    static std::vector<al_resource>& rows = *new std::vector<al_resource>{
        {.name = "tarv_sql_trace", .value = &settings.tarv_sql_trace, .default_text = "0", .flags = kResourceOctal},
        {.name = "tt_sql_trace", .value = &settings.tt_sql_trace, .default_text = "0", .flags = kResourceOctal},
        {.name = "tarv_sql_cacherows", .value = &settings.tarv_sql_cacherows, .default_text = "-1"},
        {.name = "tarv_sql_stmt_cache_size", .value = &settings.tarv_sql_stmt_cache_size, .default_text = "-1"},
        {.name = "tarv_sql_soft_close_delay", .value = &settings.tarv_sql_soft_close_delay, .default_text = "-1"},
        {.name = "tarv_sql_compat_roles", .value = &settings.tarv_sql_compat_roles, .default_text = "0"},
        {.name = "rds_full", .value = &settings.rds_full, .default_text = "5"},
    };
    // The engine looks here before the registered tables, until the process is pointed at another environment: a
    // case that logs on without asking for these reads the client's resources, whatever cases ran before it.
    sql_set_resource_table(rows);
    return settings;
}

void set_sql_trace(int32_t flags) {
    sql_settings().tarv_sql_trace = flags;
    SQLLogger::ResetFlags();
}

}  // namespace tarv::test
