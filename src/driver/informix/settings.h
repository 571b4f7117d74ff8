#pragma once

#include <cstdint>
#include <string>

// The Informix resources, the option word `inf_init`, and what the layer makes of them when the server attaches.

namespace tarv::driver {

/// Bits of `inf_init`, as the settings step leaves it.
enum InfInitBit : int32_t {
    kInfOptMsg = 0x10,
    kInfSharedConnection = 0x80,  // all sessions use one connection of the runtime
    kInfAlwaysSet = 0x100,
    kInfDeferInsertPrepare = 0x200,  // without fetch arrays, prepares are deferred for inserts only
    kInfDomainUser = 0x400,          // the logon user is written domain\user
    kInfLevel1 = 0x800,
    kInfLockBeforeInsert = 0x2000,  // the table in exclusive mode before an insert runs
    kInfLockingUpdate = 0x4000,     // an explicit-locking companion cursor for UPDATE cursors
    kInfLockingDelete = 0x8000,     // and for DELETE cursors
    kInfArrayInsert = 0x10000,
    kInfRetainUpdateLocks = 0x20000,
};

/// The values of the Informix resources under their names.
struct InfResources {
    int32_t inf_init = -1;
    int32_t inf_level1 = 0;
    int32_t infenv_lock_timeout = 0;
    int32_t infenv_dd_map = 0;
    int32_t inf_max_cursors = -1;
    int32_t inf_fetarrsize = 0;
    int32_t inf_hold_cursor = 1;
    int32_t inf_flush_rows = 100;
    int16_t optmsg = 1;
    int32_t inf_max_array_insert = 5;
    int32_t inf_max_array_fetch = 5;
    int32_t inf_retained_cursors = 20;
    int32_t supp_retain_upd_locks = 1;
    int32_t inf_use_hints = 1;
    int32_t inf_use_prepare_cache = 1;
    int32_t inf_prepare_cache_length = 70;
    int32_t inf_stmt_least_fit_policy = 1;
    int32_t use_cleartable_autocommit = 0;
    int32_t inf_update_statistics = 1;
    std::string inf_smart_blob_space = "sbspace";
    std::string inf_esql_library = "esql";  // the runtime to load: a name in shlib, or a path
    int32_t bonus_enable = 0;               // read anew at each attach; takes effect at the next
};

InfResources& inf_resources();

/// The per-session statement limit of the statement pool, which the settings step decides.
int32_t& inf_session_statement_limit();

/// Adds the resources to the driver's table; once, from the layer's constructor. A refused entry is reported as an
/// internal error, and the others are still added.
void inf_register_resources();

/// The settings step of the attach. `fetch_array` and `close_switch` are the runtime's settings; the runtime's own
/// environment is reached through `put_runtime_env` and `runtime_env_has`. Cannot fail.
struct RuntimeSettings {
    int16_t* fetch_array = nullptr;
    int32_t* close_switch = nullptr;
    bool (*runtime_env_has)(const char* name) = nullptr;
    void (*put_runtime_env)(const std::string& assignment) = nullptr;
};
void inf_check_settings(const RuntimeSettings& runtime);

/// The limits of the attach that follow the settings step.
void inf_apply_limits();

/// The report of the effective settings in the driver trace.
void inf_print_settings(int16_t fetch_array);

/// The Informix variables of the process's environment, handed to the runtime.
void inf_put_environment(void (*put_runtime_env)(const std::string& assignment));

/// Reads `bonus_enable` from "lib/defaults/all", for the next attach.
void inf_read_bonus_enable();

/// QRV_BONUS_ENABLE, when set, as the value of `bonus_enable`; what the first attach of a process follows.
void inf_take_bonus_from_environment();

}  // namespace tarv::driver
