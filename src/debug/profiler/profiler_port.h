#pragma once

#include "debug/profiler/database_hooks.h"
#include "vm/ports.h"

namespace tarv::profiler {

/// The machine's hold on the profiler. The program plugs it in with its database hooks and built-ins.
class CallGraphProfiler final : public ProfilerPort {
public:
    bool init_profile_mode(std::string_view name, uint32_t object_flags, mir_process& process,
                           const mir_process& creator) override;
    void open_arc(mir_process& process, const FunctionEntry& function) override;
    void close_arc(mir_process& process, const CallFrame& frame) override;
    void switched(mir_process& from, mir_process& to) override;
    void wait_begins(mir_process& process, ProfileWaitKind kind) override;
    void wait_ends(mir_process& process, ProfileWaitKind kind, std::string_view name, std::string_view key,
                   std::string_view text) override;
    void wait_ends_with(mir_process& process, ProfileWaitKind kind, std::string_view name, std::string_view key,
                        int32_t partner, std::string_view text) override;
    void process_ending(mir_process& process, ExitReason reason) override;
};

/// Plugs the profiler into the machine and the database built-ins.
void plug_in_profiler();

}  // namespace tarv::profiler
