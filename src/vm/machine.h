#pragma once

#include <memory>

#include "env/time/clock.h"
#include "vm/builtin_registry.h"
#include "vm/objects/object_cache.h"
#include "vm/objects/object_counters.h"
#include "vm/ports.h"
#include "vm/process/mask_table.h"
#include "vm/process/process.h"
#include "vm/process/scheduler_state.h"
#include "vm/settings.h"

namespace tarv {

/// -dbgltstime: how long the sessions that the shell starts take to come up.
struct SessionStartTiming {
    int32_t shell_pid = 0;
    int32_t measured_pid = 0;
    std::string measured_session;
    TimeStamp started;
};

/// All that the 4GL processes of one runtime share. There is one at a time, and it takes them with it.
struct Machine {
    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    ~Machine();

    int32_t next_process_id() { return ++last_pid; }

    Settings settings;
    Ports ports;
    BuiltinRegistry builtins;
    ObjectCache objects;
    ObjectCounters object_counters;
    SchedulerState scheduler;
    MaskTable kelm_masks;

    std::unique_ptr<mir_process> root;  // "init", which never runs
    int32_t last_pid = 0;
    int32_t first_pid = 0;          // of the program that a server was started with
    int32_t application_locks = 0;  // while there are any, the session does not time out
    bool reporting_fatal_error = false;
    bool user_sessions_started = false;  // the user's session file has been executed
    SessionStartTiming start_timing;
    std::vector<std::string> startup_environment;  // as the program found it, for the profile's system page
};

Machine& machine();

}  // namespace tarv
