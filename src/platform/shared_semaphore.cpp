/*
 * Builds a semaphore between processes from a named pipe: releasing writes a byte, acquiring reads
 * one, and the kernel hands each byte to a single reader. The creator replaces what had the name,
 * fills in the starting count and removes the name at the end; the others only open it.
 */
#include "platform/shared_semaphore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system_calls.h"
#include "platform/wait.h"

// The count is the number of bytes in a FIFO.

namespace tarv::platform {
namespace {

Result<Descriptor> open_fifo(const std::string& path) {
    // O_RDWR lets the open succeed with no peer and keeps a writer present, so an empty FIFO gives
    // EAGAIN, not end of file.
    return Descriptor::of(system_calls().open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
}

}  // namespace

Result<SharedSemaphore> SharedSemaphore::create(const SharedName& name, int count) {
    std::string path = shared_object_path(name);
    system_calls().unlink(path.c_str());
    if (system_calls().mkfifo(path.c_str(), 0600) < 0) return Error::last();
    Result<Descriptor> fifo = open_fifo(path);
    if (!fifo) {
        // Nobody is to find a semaphore that has no creator.
        system_calls().unlink(path.c_str());
        return fifo.error();
    }

    SharedSemaphore semaphore(std::move(*fifo), std::move(path));
    Status prepared = write_all(semaphore.descriptor(), std::string(count, '\0'));
    // The group gets access only after the count is written. On failure, the destructor of
    // `semaphore` removes the name.
    if (prepared) prepared = share_with_group(semaphore.descriptor(), name.group_id);
    if (!prepared) return prepared.error();
    return semaphore;
}

Result<SharedSemaphore> SharedSemaphore::open(const SharedName& name) {
    Result<Descriptor> fifo = open_fifo(shared_object_path(name));
    if (!fifo) return fifo.error();
    if (const Status trusted = check_provenance(fifo->number(), name.group_id); !trusted) return trusted.error();
    return SharedSemaphore(std::move(*fifo), {});
}

SharedSemaphore::~SharedSemaphore() {
    // A moved-from string has unspecified contents, so the path alone cannot tell whether this
    // object still owns the name.
    if (fifo_ && !created_path_.empty()) system_calls().unlink(created_path_.c_str());
}

bool SharedSemaphore::try_acquire() {
    char token;
    return read_some(descriptor(), {&token, 1}).value_or(0) == 1;
}

Status SharedSemaphore::release() {
    return write_all(descriptor(), {"", 1});
}

bool SharedSemaphore::is_available() const {
    return wait_readable(descriptor(), std::chrono::microseconds(0));
}

}  // namespace tarv::platform
