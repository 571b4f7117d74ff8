// The block of memory that all programs of an environment share. The shared memory server creates it; everybody maps
// it at the creator's address, so that pointers stored in it hold in every process. Nothing in it is ever freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "ipc/shm_layout.h"
#include "platform/export.h"

namespace tarv {

/// Attaches, or counts one more link. Returns 0; -1 when the server is not running; 1 when the segment cannot be
/// mapped. Failures are logged.
int link_shm();

/// link_shm that logs nothing.
int shm_relink();

/// Gives one link back. Returns 0 when that detached the process, else 1.
int unlink_shm();

int shm_link_count();
bool shm_is_detached();

/// Null while the process is detached.
ShmHeader* shm_get_header();

/// What a directory slot points to; null when it is empty or the process is detached.
void* shm_slot(ShmSlot slot);

/// Publishes a record: whoever reads the slot sees everything that was written before. Must be attached.
void shm_set_slot(ShmSlot slot, void* record);

/// Zero-filled memory in the segment, aligned to 8 bytes. Attaches when needed. Returns null when that fails, when
/// `size` exceeds the whole segment (errno EDOM), or when the segment is full and the handler for that case accepts
/// it. Without such a handler a full segment ends the process.
void* shm_brk(size_t size);

/// A terminated copy in the segment, or null as with shm_brk.
char* shm_strsave(std::string_view text);

bool shm_has_room(size_t size);

/// Called when the segment is full; returns non-zero to make shm_brk return null. It may also throw.
using ShmFullHandler = int (*)();

/// Sets the calling thread's handler and returns the previous one.
ShmFullHandler shm_set_full_handler(ShmFullHandler handler);

class ScopedShmFullHandler {
public:
    explicit ScopedShmFullHandler(ShmFullHandler handler) : previous_(shm_set_full_handler(handler)) {}
    ~ScopedShmFullHandler() { shm_set_full_handler(previous_); }
    ScopedShmFullHandler(const ScopedShmFullHandler&) = delete;
    ScopedShmFullHandler& operator=(const ScopedShmFullHandler&) = delete;

private:
    ShmFullHandler previous_;
};

/// The allocation mutex, which users of the segment may take for their own changes. Its holder may take it again, and
/// may allocate. It passes on when the holder dies, so make a change visible with one last store.
/// Both return 0, or -1 after logging.
int shm_lock();
int shm_unlock();

class ShmLock {
public:
    ShmLock() : held_(shm_lock() == 0) {}
    ~ShmLock() {
        if (held_) shm_unlock();
    }
    ShmLock(const ShmLock&) = delete;
    ShmLock& operator=(const ShmLock&) = delete;

private:
    bool held_;
};

struct ShmInfo {
    void* base = nullptr;
    uint64_t size = 0;
    uint64_t remaining = 0;
    int32_t attach_count = 0;
};

/// Empty while the process is detached.
std::optional<ShmInfo> shm_get_info();

/// Returns 0, or -1 while the process is detached.
int shm_set_host_data(void* data);

/// The time that the server keeps, in seconds since 1970. Empty when nobody keeps it any more.
std::optional<int64_t> shm_clock_time();

/// Asks the server to load its table again. Returns 0 or -1.
int shm_request_load(int32_t report_level);

/// Empties the segment, whoever is using it. Returns 0 or -1.
int shm_clear();

/// Drops all links of this process. Returns 0, or -1 when other processes are attached.
int shm_remove();

using ShmPrinter = std::function<void(std::string_view)>;

/// Prints the directory, to standard error unless `print` is given. Returns 0, or 1 when it cannot attach.
int ShmPrintDirectory(const ShmPrinter& print = {});

/// Makes this process the environment's server: creates the segment at `address` (null: anywhere), or takes over the
/// one that running processes have kept alive. Fails while another server runs. Counts as a link.
bool shm_create(uint64_t size, int32_t pieces, void* address, void* host_data);

/// The operations through which an in-process driver uses the attachment of its host.
struct ShmOperations {
    decltype(&shm_get_info) get_info;
    decltype(&shm_brk) brk;
    decltype(&shm_create) create;
    decltype(&ShmPrintDirectory) print_directory;
    decltype(&shm_remove) remove;
    decltype(&unlink_shm) unlink;
    decltype(&shm_link_count) link_count;
    decltype(&link_shm) link;
    decltype(&shm_relink) relink;
    decltype(&shm_lock) lock;
    decltype(&shm_unlock) unlock;
    decltype(&shm_clear) clear;
    decltype(&shm_set_full_handler) set_full_handler;
    decltype(&shm_get_header) get_header;
    decltype(&shm_is_detached) is_detached;
};

/// The operations in force: this module's own, or the host's after AlShmSetCombo.
const ShmOperations& shm_operations();

/// Exported by in-process drivers: from now on the functions above act on the host's attachment.
extern "C" TARV_EXPORT void AlShmSetCombo(const ShmOperations* host);

}  // namespace tarv
