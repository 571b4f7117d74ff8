#include "builtins/process/common.h"

namespace tarv::builtins {
namespace {

ProfilerPort* profiler_of(const mir_process& process) {
    return process.cpu.flags & CPU_PROFILE ? ports().profiler : nullptr;
}

}  // namespace

void profile_wait_begins(mir_process& process, ProfileWaitKind kind) {
    if (ProfilerPort* const profiler = profiler_of(process)) profiler->wait_begins(process, kind);
}

void profile_wait_ends(mir_process& process, ProfileWaitKind kind, std::string_view name, std::string_view key,
                       std::string_view text) {
    if (ProfilerPort* const profiler = profiler_of(process)) profiler->wait_ends(process, kind, name, key, text);
}

void profile_wait_ends_with(mir_process& process, ProfileWaitKind kind, std::string_view name, std::string_view key,
                            int32_t partner, std::string_view text) {
    if (ProfilerPort* const profiler = profiler_of(process)) {
        profiler->wait_ends_with(process, kind, name, key, partner, text);
    }
}

}  // namespace tarv::builtins
