#include "driver/common/resources.h"

#include <algorithm>
#include <vector>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "env/settings/variables.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr size_t kReservedResources = 50;
constexpr int32_t kLastMleJoinType = 3;

std::vector<al_resource> make_table(DriverSettings& settings) {
    constexpr uint32_t kEnv = kResourceFromEnv;
    constexpr uint32_t kOctalEnv = kResourceOctal | kResourceFromEnv;
    std::vector<al_resource> table = {
        {"locale", &settings.locale, ""},
        {"qdm_max_session_schedule", &settings.qdm_max_session_schedule, "-1", kEnv},
        {"qdm_max_sessions", &settings.qdm_max_sessions, "-1", kEnv},
        {"rds_full", &settings.rds_full, "-1", kEnv},
        {"tt_sql_trace", &settings.tt_sql_trace, "-1", kOctalEnv},
        {"dbslog", &settings.dbslog, "-1", kOctalEnv},
        {"dbslog_name", &settings.dbslog_name, "dbs.log", kEnv},
        {"dbsinit", &settings.dbsinit, "1", kOctalEnv},
        {"max_sql_buffer", &settings.max_sql_buffer, "32000", kEnv},
        {"max_sql_input_binds", &settings.max_sql_input_binds, "512", kEnv},
        {"max_tables_joined", &settings.max_tables_joined, "-1", kEnv},
        {"cs_owner", &settings.cs_owner, "0", kResourceOctal},
        {"enable_refmsg", &settings.enable_refmsg, "0", kEnv},
        {"use_binary_columns", &settings.use_binary_columns, "0", kEnv},
        {"use_shm_info", &settings.use_shm_info, "1", kEnv},
        {"shm_max_dd_cache_size", &settings.shm_max_dd_cache_size, "16777216", kEnv},
        {"hint_idx_weight_equal", &settings.hint_idx_weight_equal, "1", kEnv},
        {"hint_idx_weight_range", &settings.hint_idx_weight_range, "1", kEnv},
        {"hint_idx_weight_factor", &settings.hint_idx_weight_factor, "1", kEnv},
        {"concat_expr", &settings.concat_expr, "", kEnv},
        {"mle_join_type", &settings.mle_join_type, "0", kEnv},
        {"audit_mask", &settings.audit_mask, "0", kOctalEnv},
        {"tarv_sql_trace", &settings.tarv_sql_trace, "0", kOctalEnv},
        {"tarv_sql_cacherows", &settings.tarv_sql_cacherows, "-1", kEnv},
        {"tarv_sql_compat_roles", &settings.tarv_sql_compat_roles, "0", kEnv},
        {"round_floats_if_cast_to_double", &settings.round_floats_if_cast_to_double, "1", kEnv},
    };
    for (al_resource& resource : table) ldres_set_resource(resource, resource.default_text);
    table.resize(table.size() + kReservedResources, {.flags = kResourceReserved});
    return table;
}

struct DriverResources {
    DriverSettings settings{};
    std::vector<al_resource> table = make_table(settings);
};

/// Loaded from the resource files; back to the defaults when the process's state is forgotten.
DriverResources& resources() {
    static DriverResources& instance = forgettable(*new DriverResources, [](DriverResources& made) {
        for (al_resource& resource : made.table) {
            if (resource.default_text && !(resource.flags & kResourceReserved)) {
                ldres_set_resource(resource, resource.default_text);
            }
        }
    });
    return instance;
}

void bound_values(DriverSettings& settings) {
    settings.hint_idx_weight_equal = std::max(settings.hint_idx_weight_equal, 0);
    settings.hint_idx_weight_range = std::max(settings.hint_idx_weight_range, 0);
    settings.hint_idx_weight_factor = std::clamp(settings.hint_idx_weight_factor, 0.0, 1.0);
    if (settings.mle_join_type < 0 || settings.mle_join_type > kLastMleJoinType) settings.mle_join_type = 0;
}

int dbs_res_not_found(std::string_view name) {
    return dbs_internal_error(Condition::kUnexpected, {name});
}

struct ValueText {
    uint32_t flags;

    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(float* value) const { return formatted("<%8.6f>", *value); }
    std::string operator()(double* value) const { return formatted("<%17.8f>", *value); }
    std::string operator()(std::string* value) const { return '"' + *value + '"'; }

    template <std::integral Integer>
    std::string operator()(Integer* value) const {
        const unsigned long long bits = static_cast<std::make_unsigned_t<Integer>>(*value);
        if (flags & kResourceHex) return formatted("%#llx (hex)", bits);
        if (flags & kResourceOctal) return formatted("%#llo (oct)", bits);
        return std::to_string(*value);
    }
};

}  // namespace

DriverSettings& dbs_settings() {
    return resources().settings;
}

ResourceTable dbs_res_table() {
    return resources().table;
}

bool dbs_is_erp_tmp(std::string_view client_path) {
    return client_path.find("/tmp/erp") != std::string_view::npos ||
           client_path.find("/temp/ssb") != std::string_view::npos;
}

void dbs_res_load(std::string_view client_path) {
    ldres_load_file("lib/defaults/db_resource", resources().table);
    if (const auto user_file = al_getenv_nonempty("USR_DBS_RES")) ldres_load_file(*user_file, resources().table);
    if (dbs_is_erp_tmp(client_path)) {
        dbs_settings().use_shm_info = 0;
        ldres_find(resources().table, "use_shm_info")->flags |= kResourceWasSet;  // or a command restores the default
    }
    bound_values(dbs_settings());
}

int dbs_res_add(const al_resource& resource) {
    // A name added again keeps its first entry and value, on purpose: adding it twice is no error, only logged.
    const bool known = ldres_find(resources().table, resource.name) != nullptr;
    if (ldres_add_resource(resource, resources().table) < 0) return dbs_res_not_found(resource.name);
    return !known && resource.default_text
               ? ldres_set_resource(*ldres_find(resources().table, resource.name), resource.default_text)
               : 0;
}

int dbs_res_on_change(std::string_view name, std::function<int()> on_change) {
    return ldres_change_resource(name, std::move(on_change), resources().table) < 0 ? dbs_res_not_found(name) : 0;
}

int dbs_res_command(std::string_view commands) {
    return ldres_update(commands, resources().table);
}

bool dbs_res_change_if_possible(std::string_view command) {
    const std::string_view name = trim(command.substr(0, command.find_first_of("=+-")));
    const al_resource* own = ldres_find(resources().table, name, ResourceKey::kEnvName);
    const al_resource* resource = own ? own : ldres_find_all(name, ResourceKey::kEnvName);
    if (!resource || !(resource->flags & kResourceChangeable)) return false;
    return (own ? dbs_res_command(command) : ldres_update(command)) == 0;
}

void dbs_res_print() {
    if (!dbs_logging(kDbsLogDebug)) return;
    const dbs_log_lock lock;
    dbs_log_printf("\nResources:\t(E = env, P = putenv, D = default )");
    for (const al_resource& resource : resources().table) {
        if (resource.flags & kResourceReserved) continue;
        dbs_log_printf("\n    %-25s %c%c%c   %s", resource.name.c_str(), resource.flags & kResourceFromEnv ? 'E' : ' ',
                       resource.flags & (kResourceExport | kResourceExportWhenSet) ? 'P' : ' ',
                       resource.was_set() ? ' ' : 'D', std::visit(ValueText{resource.flags}, resource.value).c_str());
    }
    dbs_log_printf("\n");
}

}  // namespace tarv::driver
