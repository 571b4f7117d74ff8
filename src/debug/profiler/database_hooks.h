#pragma once

#include <string_view>

#include "builtins/database/profiling.h"

namespace tarv::profiler {

/// What the database built-ins tell the profiler.
class DatabaseHooks : public builtins::DatabaseProfiler {
public:
    void sys_b_auto_on(mir_process& process) override;
    void sys_b_auto_off(mir_process& process, std::string_view label) override;
    int32_t query_id(mir_process& process, uint32_t statement_id, std::optional<std::string_view> text) override;
};

/// Makes the database client tell the profiler when a flush of buffered changes starts and ends.
void install_flush_hook();
/// 1 when a flush starts, 0 when it has ended: the current process waits for the database meanwhile.
void prof_flush_db(int starting);

/// Makes the database client send every change at once, as a profile of its row actions needs.
void tell_client_to_always_flush();

}  // namespace tarv::profiler
