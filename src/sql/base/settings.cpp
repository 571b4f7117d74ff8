/*
 * Serves the engine's settings by two routes. Named resources are looked up afresh at each call,
 * first in the table that the program supplied and then among all registered ones, and are brought
 * to int32_t from a string or an integer variable. The two environment switches are read together
 * at first use and kept in a function-local optional until a reset empties it.
 */
#include "sql/base/settings.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "env/settings/resources.h"
#include "util/process_state.h"

namespace tarv {

namespace {

/// Named by the program in each environment it serves: another environment's program names its own again.
ResourceTable& own_resources() {
    static ResourceTable& table = forgettable(*new ResourceTable);
    return table;
}

/// The resource's value as the program's own table or the database client holds it, or the default while no table
/// has it.
int32_t resource_integer(std::string_view name, std::string_view default_text) {
    const auto fallback = static_cast<int32_t>(ldres_to_integer(default_text, 0));
    // A hit in the program's own table wins; the general search runs just when that table is empty
    // or lacks the name.
    al_resource* resource = own_resources().empty() ? nullptr : ldres_find(own_resources(), name);
    if (resource == nullptr) resource = ldres_find_all(name);
    if (resource == nullptr) return fallback;
    return std::visit(
        [&](auto variable) -> int32_t {
            using Variable = std::remove_pointer_t<decltype(variable)>;
            // An alternative that is not a pointer has no variable to read, so the default stands.
            if constexpr (!std::is_pointer_v<decltype(variable)>)
                return fallback;
            else if constexpr (std::is_same_v<Variable, std::string>)
                return static_cast<int32_t>(ldres_to_integer(*variable, resource->flags));
            else if constexpr (std::is_integral_v<Variable>)
                return static_cast<int32_t>(*variable);
            else
                return fallback;
        },
        resource->value);
}

int32_t switch_from_environment(const char* variable) {
    const char* value = std::getenv(variable);
    // The sense is inverted: "1" gives 0, while an unset variable, "0" and text without a leading
    // number give 1.
    return value != nullptr && std::atoi(value) != 0 ? 0 : 1;
}

struct EnvironmentSwitches {
    int32_t clb = switch_from_environment("TARV_SQL_CLB");
    int32_t combo = switch_from_environment("DISABLE_COMBO_OPTIMIZATION");
};

std::optional<EnvironmentSwitches>& environment_switches() {
    static std::optional<EnvironmentSwitches> switches;
    // After a reset the optional is empty, so the next caller constructs the struct again, which
    // reads both variables anew.
    if (!switches) switches.emplace();
    return switches;
}

}  // namespace

void sql_set_resource_table(ResourceTable table) {
    own_resources() = table;
}

int32_t sql_resource_tarv_sql_trace() {
    return resource_integer("tarv_sql_trace", "0");
}
int32_t sql_resource_tt_sql_trace() {
    return resource_integer("tt_sql_trace", "0");
}
int32_t sql_resource_stmt_cache_size() {
    return resource_integer("tarv_sql_stmt_cache_size", "-1");
}
int32_t sql_resource_cacherows() {
    return resource_integer("tarv_sql_cacherows", "-1");
}
int32_t sql_resource_soft_close_delay() {
    const int32_t delay = resource_integer("tarv_sql_soft_close_delay", "-1");
    // The off value -1 passes unchanged; -5 becomes 0 and 30 stays 30.
    return delay == kSoftCloseOff ? delay : std::max(delay, 0);
}
bool sql_resource_compat_roles() {
    return resource_integer("tarv_sql_compat_roles", "0") != 0;
}
int32_t sql_resource_rds_full() {
    return resource_integer("rds_full", "5");
}

int32_t sql_clb_setting() {
    return environment_switches()->clb;
}

int32_t sql_disable_combo_optimization() {
    return environment_switches()->combo;
}

void sql_reset_environment_switches_for_test() {
    environment_switches().reset();
}

}  // namespace tarv
