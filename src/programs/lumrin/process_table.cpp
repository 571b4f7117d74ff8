#include "programs/lumrin/process_table.h"

#include "env/log/log.h"
#include "ipc/shared_memory.h"
#include "platform/process.h"

namespace tarv {
namespace {

constexpr size_t kSlotCount = 8192;
constexpr size_t kPurgeInterval = 16;

}  // namespace

void ProcessTable::lumrin_add_process(int32_t pid) {
    const size_t wanted = pids_.size() + 1;
    if (wanted >= kSlotCount || wanted % kPurgeInterval == 0) lumrin_purge_processes();
    if (pids_.size() < kSlotCount) {
        pids_.insert(pid);
    } else if (!pids_.contains(pid)) {
        log_mesg("lumrin", 0, "No free slot for process with pid %d, all slots (%zu) in use ", pid, kSlotCount);
    }
    publish_count();
}

void ProcessTable::lumrin_remove_process(int32_t pid) {
    pids_.erase(pid);
    publish_count();
}

void ProcessTable::lumrin_purge_processes() {
    std::erase_if(pids_, [](int32_t pid) { return !platform::process_exists(pid); });
}

void ProcessTable::publish_count() const {
    shm_get_header()->attach_count = static_cast<int32_t>(pids_.size());
}

}  // namespace tarv
