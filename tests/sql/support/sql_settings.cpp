#include "sql/support/sql_settings.h"

#include "env/resources.h"
#include "sql/base/logger.h"

namespace tarv::test {

SQLSettings& sql_settings() {
    static SQLSettings settings;
    static al_resource rows[] = {
        {.name = "tarv_sql_trace", .value = &settings.tarv_sql_trace, .default_text = "0", .flags = kResourceOctal},
        {.name = "tt_sql_trace", .value = &settings.tt_sql_trace, .default_text = "0", .flags = kResourceOctal},
        {.name = "tarv_sql_cacherows", .value = &settings.tarv_sql_cacherows, .default_text = "-1"},
        {.name = "tarv_sql_stmt_cache_size", .value = &settings.tarv_sql_stmt_cache_size, .default_text = "-1"},
        {.name = "tarv_sql_soft_close_delay", .value = &settings.tarv_sql_soft_close_delay, .default_text = "-1"},
        {.name = "tarv_sql_compat_roles", .value = &settings.tarv_sql_compat_roles, .default_text = "0"},
        {.name = "rds_full", .value = &settings.rds_full, .default_text = "5"},
    };
    static const bool registered = (ldres_register_table(rows), true);
    (void)registered;
    return settings;
}

void set_sql_trace(int32_t flags) {
    sql_settings().tarv_sql_trace = flags;
    SQLLogger::ResetFlags();
}

}  // namespace tarv::test
