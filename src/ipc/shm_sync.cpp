/*
 * Guards a shared segment with a named mutex and passes commands to its server through two named
 * semaphores and the command field of the segment's header. The server creates the three objects
 * and keeps the semaphores; other processes hold the mutex and open the semaphores for each
 * command. Under the mutex, a sender takes the slot, writes the command and releases ready; the
 * server, also under it, takes ready and releases the slot.
 */
#include "ipc/shm_sync.h"

#include <mutex>

#include "env/log/log.h"
#include "ipc/shm_names.h"
#include "platform/wait.h"

namespace tarv {
namespace {

using namespace std::chrono_literals;

constexpr const char* kArea = "shared memory";
constexpr const char* kOpenAdvice =
    "Check whether Shared Memory Manager is running. Note that mixing 32-bit and 64-bit executables is not possible.";

/// How often a waiting sender looks whether the server is still there, and for how long.
constexpr auto kCheckInterval = 100ms;
constexpr auto kSendLimit = 10s;

std::optional<platform::SharedSemaphore> shm_create_semaphore(ShmSyncObject object, int count) {
    const platform::SharedName name = shm_sync_name(object);
    platform::Result<platform::SharedSemaphore> semaphore = platform::SharedSemaphore::create(name, count);
    if (semaphore) return std::move(*semaphore);
    log_mesg(kArea, 0, "CreateSemaphore '%s' failed (error %d)", name.name.c_str(), semaphore.error().number);
    return std::nullopt;
}

std::optional<platform::SharedSemaphore> shm_open_semaphore(ShmSyncObject object) {
    const platform::SharedName name = shm_sync_name(object);
    platform::Result<platform::SharedSemaphore> semaphore = platform::SharedSemaphore::open(name);
    if (semaphore) return std::move(*semaphore);
    log_mesg(kArea, 0, "OpenSemaphore( '%s' ) failed (error %d). %s", name.name.c_str(), semaphore.error().number,
             kOpenAdvice);
    return std::nullopt;
}

bool shm_release_semaphore(platform::SharedSemaphore& semaphore) {
    const platform::Status released = semaphore.release();
    if (!released) {
        log_mesg(kArea, 0, "ReleaseSemaphore( %d ) failed, error %d", semaphore.descriptor(), released.error().number);
    }
    return static_cast<bool>(released);
}

}  // namespace

std::optional<ShmSync> ShmSync::create() {
    const platform::SharedName name = shm_sync_name(ShmSyncObject::mutex);
    // The mutex comes first: it fails while another server has it, and that server's semaphores
    // are then left alone.
    platform::Result<platform::SharedMutex> mutex = platform::SharedMutex::provide(name);
    if (!mutex) {
        log_mesg(kArea, 0, "CreateMutex( '%s' ) failed (error %d)", name.name.c_str(), mutex.error().number);
        return std::nullopt;
    }
    // Counts of 1 and 0 describe an empty channel: room for one command, none waiting.
    std::optional<platform::SharedSemaphore> slot = shm_create_semaphore(ShmSyncObject::command_slot, 1);
    std::optional<platform::SharedSemaphore> ready = shm_create_semaphore(ShmSyncObject::command_ready, 0);
    if (!slot || !ready) return std::nullopt;
    return ShmSync(std::move(*mutex), Channel{std::move(*slot), std::move(*ready)});
}

std::optional<ShmSync> ShmSync::open() {
    const platform::SharedName name = shm_sync_name(ShmSyncObject::mutex);
    platform::Result<platform::SharedMutex> mutex = platform::SharedMutex::open(name);
    // Without a channel, is_server is false, and command_descriptor and receive must not be
    // called.
    if (mutex) return ShmSync(std::move(*mutex), std::nullopt);
    log_mesg(kArea, 0, "OpenMutex( '%s' ) failed (error %d). %s", name.name.c_str(), mutex.error().number, kOpenAdvice);
    return std::nullopt;
}

bool ShmSync::server_running() {
    // The mutex alone stands for the server. It is dropped again at once, and its absence is an
    // ordinary answer that is not logged.
    return static_cast<bool>(platform::SharedMutex::open(shm_sync_name(ShmSyncObject::mutex)));
}

int ShmSync::lock() {
    const platform::Status locked = mutex_.lock();
    if (locked) return 0;
    log_mesg(kArea, 0, "get semid %d failed, error %d", mutex_.descriptor(), locked.error().number);
    return -1;
}

int ShmSync::unlock() {
    const platform::Status unlocked = mutex_.unlock();
    if (unlocked) return 0;
    log_mesg(kArea, 0, "ReleaseMutex( %d ) failed, error %d", mutex_.descriptor(), unlocked.error().number);
    return -1;
}

void ShmSync::leave() {
    // From here on is_server is false, even in the server.
    channel_.reset();
    mutex_.leave();
}

int ShmSync::send(ShmHeader& header, ShmCommand command) {
    if (deliver(header, command)) return 0;
    log_mesg(kArea, 0, "Failed to send command %d, arg %d to LUMRIN", static_cast<int>(command.code), command.argument);
    return -1;
}

bool ShmSync::deliver(ShmHeader& header, ShmCommand command) {
    std::optional<platform::SharedSemaphore> slot = shm_open_semaphore(ShmSyncObject::command_slot);
    if (!slot) return false;
    std::optional<platform::SharedSemaphore> ready = shm_open_semaphore(ShmSyncObject::command_ready);
    if (!ready) return false;

    Channel channel{std::move(*slot), std::move(*ready)};
    const auto deadline = std::chrono::steady_clock::now() + kSendLimit;
    // Asking for the server in each round ends the wait soon after it dies. One that lives but
    // takes nothing costs about 100 rounds of 100 ms.
    while (mutex_.is_provided() && std::chrono::steady_clock::now() < deadline) {
        if (try_post(channel, header, command)) return true;
        // Waits without the mutex, which the server needs to take the previous command. Waking up
        // promises nothing, since several senders may wake for one slot; try_post decides.
        platform::wait_readable(channel.slot.descriptor(), kCheckInterval);
    }
    return false;
}

bool ShmSync::try_post(Channel& channel, ShmHeader& header, ShmCommand command) {
    const std::lock_guard guard(*this);
    // Ready, not the slot, tells whether a command waits. If a sender died after taking the slot,
    // both counts are 0: the next one passes here, posts, and the server's receive brings the slot
    // back to 1.
    if (channel.ready.is_available()) return false;
    // The slot is ours even when it cannot be had: a sender has then died between taking it and posting.
    channel.slot.try_acquire();
    // Written before ready is released, so a command that can be taken is complete. If the sender
    // dies in between, the next one overwrites it.
    header.command = command;
    return shm_release_semaphore(channel.ready);
}

std::optional<ShmCommand> ShmSync::receive(const ShmHeader& header) {
    const std::lock_guard guard(*this);
    // Does not block: a descriptor that was readable earlier is no promise that a command is still
    // there.
    if (!channel_->ready.try_acquire()) return std::nullopt;
    // The slot may be released before the command is copied, because a sender cannot write until
    // the guard ends, after the return value is made.
    shm_release_semaphore(channel_->slot);
    return header.command;
}

}  // namespace tarv
