#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace tarv::platform {

Result<std::string> host_name();
/// What the resolver calls this machine, or else its plain name.
Result<std::string> canonical_host_name();

struct SystemIdentity {
    std::string name;  // "Linux"
    std::string release;
};

SystemIdentity system_identity();

/// Restricts this process to those of its processors that are in `mask`. EINVAL when that leaves none.
Status restrict_to_processors(uint64_t mask);

/// The processors that this thread may run on, as a mask of the first 64.
Result<uint64_t> allowed_processors();
/// Whether a processor that this thread may run on stands idle now: the system has fewer threads ready to run, this
/// one among them, than that. False when it cannot be told.
bool processor_to_spare();
/// Lets every thread of this process, and what each starts later, run on the processors of `mask`; EINVAL when the
/// system allows none of them.
Status allow_processors_everywhere(uint64_t mask);

/// Makes a floating-point division by zero or overflow in this thread a crash instead of an infinity.
void fp_enable_traps();

bool debugger_attached();

/// Whether the process has no thread but the calling one, so that what is process-wide, such as its environment,
/// can change with no other thread reading it. False when that cannot be told.
bool only_thread();

/// The user whose rights a running process has, as the kernel holds it; nothing when there is no such process.
Result<uint32_t> process_owner(int32_t pid);

/// Makes `descriptor` another name for the open file `target`, and lets started programs inherit it.
Status redirect(int descriptor, int target);

}  // namespace tarv::platform
