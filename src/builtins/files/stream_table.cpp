#include "builtins/files/stream_table.h"

#include <algorithm>

#include "env/log/log.h"
#include "env/system/errno_results.h"

namespace tarv::builtins {
namespace {

class OpenedStreams : public ProcessExtension {
public:
    static constexpr CleanUp kCleanUp = CleanUp::kStreams;

    explicit OpenedStreams(const mir_process& process) : pid_(process.pid) {}
    ~OpenedStreams() override { sio_table().sio_close_process(pid_); }

private:
    int32_t pid_;
};

}  // namespace

int32_t StreamTable::sio_alloc() const {
    const auto free = std::ranges::find(slots_, 0u, &sio_entry::kind);
    if (free != slots_.end()) return static_cast<int32_t>(free - slots_.begin()) + 1;
    log_mesg("sio", 0, "Internal file table is full (%d)", kSlotCount);
    return kFull;
}

int32_t StreamTable::sio_set(int32_t handle, mir_process& owner, sio_entry entry) {
    static uint64_t openings = 0;
    owner.extension<OpenedStreams>();
    entry.owner = owner.pid;
    entry.serial = ++openings;
    slots_[handle - 1] = std::move(entry);
    return handle;
}

void StreamTable::sio_adopt(int32_t handle, mir_process& owner) {
    owner.extension<OpenedStreams>();
    slots_[handle - 1].owner = owner.pid;
}

int StreamTable::stream_close(int32_t handle) {
    sio_entry* const slot = find(handle, kAnySlot);
    if (!slot) return fail_with(EBADF);

    sio_entry entry = std::exchange(*slot, {});
    if (entry.listing) return stream_closedir(entry.listing);
    if (!entry.primary) return 0;
    const int written = entry.secondary ? sclose(entry.secondary) : 0;
    return std::min(written, sclose(entry.primary));
}

void StreamTable::sio_close_process(int32_t pid) {
    for (int32_t handle = 1; handle <= kSlotCount; ++handle) {
        const sio_entry* const entry = find(handle, kAnySlot);
        if (entry && entry->owner == pid && stream_close(handle) < 0) {
            log_mesg("sio", kLogErrno, "Output to stream %d of process %d was lost", handle, pid);
        }
    }
}

StreamTable& sio_table() {
    static StreamTable table;
    return table;
}

}  // namespace tarv::builtins
