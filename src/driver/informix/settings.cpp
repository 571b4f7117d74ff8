/*
 * Holds the one set of Informix resources and turns their raw values into the settings that the
 * layer runs with. The resources are registered under their names first; inf_check_settings then
 * settles the option word, the statement limit and the runtime's environment, and inf_apply_limits
 * bounds the rest. These steps and the report work on the same static InfResources, so their order
 * matters: each sees what the earlier ones left there. The value of bonus_enable takes its own
 * path, from a defaults file and then the environment, and reaches the option word only when
 * inf_check_settings runs.
 */
#include "driver/informix/settings.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "env/settings/resources.h"
#include "env/settings/variables.h"

namespace tarv::driver {
namespace {

constexpr int32_t kMinimumStatementLimit = 10;
constexpr int32_t kDefaultStatementLimit = 255;
constexpr int32_t kMinimumSqlBuffer = 16000;
constexpr int32_t kMinimumCacheLength = 70;
constexpr int32_t kDefaultRetainedCursors = 20;
constexpr int32_t kDefaultArraySize = 5;

/// The variables that the runtime takes from the process, in this order.
constexpr std::array kRuntimeVariables = {"INFORMIXDIR",   "INFORMIXSERVER", "INFORMIXSQLHOSTS", "DB_LOCALE",
                                          "CLIENT_LOCALE", "DBTEMP",         "DBLANG",           "LANG"};

const char* yes_no(bool on) {
    return on ? "Yes" : "No";
}

/// The one-entry table of `bonus_enable`, which lives as long as the process.
std::array<al_resource, 1>& bonus_table() {
    // The entry points into the static InfResources, so its address holds for as long as the table
    // does.
    static std::array<al_resource, 1> table = {
        al_resource{"bonus_enable", &inf_resources().bonus_enable, "0", kResourceFromEnv, "QRV_BONUS_ENABLE"},
    };
    return table;
}

}  // namespace

InfResources& inf_resources() {
    static InfResources instance;
    return instance;
}

// Starts at 255, so a reader that comes before the settings step still finds a usable limit.
int32_t& inf_session_statement_limit() {
    static int32_t limit = kDefaultStatementLimit;
    return limit;
}

// The entries carry the addresses of the fields, so a value taken for a name lands straight in
// inf_resources(). A default written here as text has a counterpart in InfResources, such as "70"
// for inf_prepare_cache_length, and a change to one belongs in the other too. The entry for
// bonus_enable is kept apart in bonus_table().
void inf_register_resources() {
    constexpr uint32_t kEnv = kResourceFromEnv;
    InfResources& r = inf_resources();
    const std::vector<al_resource> table = {
        {"inf_init", &r.inf_init, "-1", kEnv | kResourceOctal},
        {"inf_level1", &r.inf_level1, "0", kEnv},
        {"infenv_lock_timeout", &r.infenv_lock_timeout, "", kEnv},
        {"infenv_dd_map", &r.infenv_dd_map, "0", kResourceOctal},
        {"inf_max_cursors", &r.inf_max_cursors, "-1", 0},
        {"inf_fetarrsize", &r.inf_fetarrsize, "0", kEnv},
        {"inf_hold_cursor", &r.inf_hold_cursor, "1", kEnv},
        {"inf_flush_rows", &r.inf_flush_rows, "100", kEnv},
        {"optmsg", &r.optmsg, "1", kEnv},
        {"inf_max_array_insert", &r.inf_max_array_insert, "5", kEnv},
        {"inf_max_array_fetch", &r.inf_max_array_fetch, "5", kEnv},
        {"inf_retained_cursors", &r.inf_retained_cursors, "20", kEnv},
        {"supp_retain_upd_locks", &r.supp_retain_upd_locks, "1", kEnv},
        {"inf_use_hints", &r.inf_use_hints, "1", kEnv},
        {"inf_use_prepare_cache", &r.inf_use_prepare_cache, "1", kEnv},
        {"inf_prepare_cache_length", &r.inf_prepare_cache_length, "70", kEnv},
        {"inf_stmt_least_fit_policy", &r.inf_stmt_least_fit_policy, "1", kEnv},
        {"use_cleartable_autocommit", &r.use_cleartable_autocommit, "0", kEnv},
        {"inf_update_statistics", &r.inf_update_statistics, "1", kEnv},
        {"inf_smart_blob_space", &r.inf_smart_blob_space, "sbspace", kEnv},
        {"inf_esql_library", &r.inf_esql_library, "esql", kEnv},
    };
    // dbs_res_add reports a refused entry itself; the others are added all the same.
    for (const al_resource& resource : table) dbs_res_add(resource);
}

// The members of runtime are used without a null test, so the caller must set all four.
void inf_check_settings(const RuntimeSettings& runtime) {
    InfResources& r = inf_resources();
    // The default of -1 has every bit set, so without this line every option of the word would be
    // on.
    if (r.inf_init < 0) r.inf_init = 0;
    // Zero and negative values count as no choice and give 255; 3 is raised to 10, and 400 stays
    // 400.
    inf_session_statement_limit() =
        r.inf_max_cursors < 1 ? kDefaultStatementLimit : std::max(r.inf_max_cursors, kMinimumStatementLimit);
    r.infenv_lock_timeout = std::max(r.infenv_lock_timeout, 0);
    *runtime.fetch_array = r.inf_fetarrsize != 0 ? 1 : 0;
    // A positive value forces the shared connection on and zero forces it off; a negative one
    // leaves the bit as inf_init gave it.
    if (r.bonus_enable > 0) r.inf_init |= kInfSharedConnection;
    if (r.bonus_enable == 0) r.inf_init &= ~kInfSharedConnection;
    // Every negative value is folded into -1, while zero and positive values stay.
    if (r.inf_flush_rows < 0) r.inf_flush_rows = -1;
    // OPTOFC saves messages to the server around open, fetch and close. A value that the runtime's
    // environment already has is kept.
    if (!runtime.runtime_env_has("OPTOFC")) runtime.put_runtime_env("OPTOFC=1");
    // This only sets the bit. With optmsg at 0, an inf_init that already holds 0x10 still leads to
    // OPTMSG=1 below.
    if (r.optmsg != 0) r.inf_init |= kInfOptMsg;
    *runtime.close_switch = 0;
    if (r.inf_init & kInfOptMsg) runtime.put_runtime_env("OPTMSG=1");
    r.inf_init |= kInfAlwaysSet;
    // A LOCKSSFU in the process's environment wins, and then neither environment is touched.
    if (!al_getenv("LOCKSSFU")) {
        if (!runtime.runtime_env_has("LOCKSSFU")) runtime.put_runtime_env("LOCKSSFU=1");
        // The process is asked again after the put, so that a value which has appeared there
        // meanwhile is not overwritten.
        if (!al_getenv("LOCKSSFU")) al_setenv("LOCKSSFU", "1");
    }
    // NODEFDAC=yes keeps the server from granting PUBLIC the default privileges on new tables.
    al_setenv("NODEFDAC", "yes");
}

// Negative counts stand for no choice and take their default, while zero is kept. The buffer and
// the cache length have a floor instead, so a cache length of 0 becomes 70.
void inf_apply_limits() {
    InfResources& r = inf_resources();
    DriverSettings& settings = dbs_settings();
    settings.max_sql_buffer = std::max(settings.max_sql_buffer, kMinimumSqlBuffer);
    if (r.inf_retained_cursors < 0) r.inf_retained_cursors = kDefaultRetainedCursors;
    if (r.inf_max_array_fetch < 0) r.inf_max_array_fetch = kDefaultArraySize;
    if (r.inf_max_array_insert < 0) r.inf_max_array_insert = kDefaultArraySize;
    // Unlike optmsg, this resource decides its bit both ways, so a bit given in inf_init does not
    // survive a 0 here.
    if (r.supp_retain_upd_locks != 0) {
        r.inf_init |= kInfRetainUpdateLocks;
    } else {
        r.inf_init &= ~kInfRetainUpdateLocks;
    }
    if (r.inf_use_prepare_cache < 0) r.inf_use_prepare_cache = 1;
    r.inf_prepare_cache_length = std::max(r.inf_prepare_cache_length, kMinimumCacheLength);
}

// The update-lock line comes from the option word, whose bit inf_apply_limits settles, so an
// earlier call would show it as inf_init gave it. Option words are printed in octal: 0x110 appears
// as 0420.
void inf_print_settings(int16_t fetch_array) {
    const InfResources& r = inf_resources();
    const char* line = "--------------------------------------------------------------------------------\n";
    dbs_log_trace("\n%s", line);
    dbs_log_trace("\t\t\t   EFFECTIVE INFORMIX DRIVER SETTINGS\n");
    dbs_log_trace("%s", line);
    dbs_log_trace(
        "\tInf init\t\t: %#o\n\tFetArr\t\t\t: %d\n\tLock timeout\t\t: %d\n\tDD Map\t\t\t: %#o\n"
        "\tUse OptMsg\t\t: %s\n\tRUL\t\t\t: %s\n",
        static_cast<unsigned>(r.inf_init), fetch_array, r.infenv_lock_timeout, static_cast<unsigned>(r.infenv_dd_map),
        yes_no(r.inf_init & kInfOptMsg), yes_no(r.inf_init & kInfRetainUpdateLocks));
    dbs_log_trace("\tBreak Cursors\t\t: %d\n\tArray Fetch\t\t: %d\n\tArray Insert\t\t: %d\n\tMax. SQL Buffer\t\t: %d\n",
                  r.inf_retained_cursors, r.inf_max_array_fetch, r.inf_max_array_insert, dbs_settings().max_sql_buffer);
    dbs_log_trace("\tUse Prepare cache\t: %s\n\tPrepare Cache Length\t: %d\n\tStmt Least fit Policy\t: %#o\n",
                  yes_no(r.inf_use_prepare_cache != 0), r.inf_prepare_cache_length,
                  static_cast<unsigned>(r.inf_stmt_least_fit_policy));
    dbs_log_trace("%s", line);
}

void inf_put_environment(void (*put_runtime_env)(const std::string& assignment)) {
    for (const char* name : kRuntimeVariables) {
        // An unset or empty variable is passed over, so nothing is put into the runtime for that
        // name.
        const std::optional<std::string> value = al_getenv_nonempty(name);
        if (!value) continue;
        const std::string assignment = std::string(name) + '=' + *value;
        put_runtime_env(assignment);
        dbs_log_trace("Put in Informix run-time environment '%s'\n", assignment.c_str());
    }
}

// The environment step comes second because it overwrites what the file gave.
void inf_read_bonus_enable() {
    ldres_load_file("lib/defaults/all", bonus_table());
    inf_take_bonus_from_environment();
}

void inf_take_bonus_from_environment() {
    // The variable has the last word, as it has over every resource that it may set.
    const std::optional<std::string> value = al_getenv_nonempty("QRV_BONUS_ENABLE");
    // Base 0 takes the radix from the prefix: "0x10" gives 16 and "010" gives 8. Text that is no
    // number gives 0, which turns sharing off at the next settings step.
    if (value) inf_resources().bonus_enable = static_cast<int32_t>(std::strtol(value->c_str(), nullptr, 0));
}

}  // namespace tarv::driver
