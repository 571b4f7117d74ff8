/*
 * Keeps a named object in shared memory for as long as it has users, with no stored count that a
 * killed process could leave wrong. Creating first tries to open, which also clears away an
 * abandoned object, then links a locked nameless file under the name. Opening checks who made the
 * file, removes it if it proves unused, and otherwise joins as a user. Leaving applies the same
 * proof, so the last one out unlinks the name.
 */
#include "platform/shared_object.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system_calls.h"

// Locks on two bytes tell who is there, since the kernel drops them when their process ends: every user holds a
// shared lock on the first, and the owner an exclusive one on the second.

namespace tarv::platform {
namespace {

constexpr const char* kDirectory = "/dev/shm";
constexpr off_t kUsersByte = 0;
constexpr off_t kOwnerByte = 1;

struct flock byte_lock(off_t byte, short type) {
    return {.l_type = type, .l_whence = SEEK_SET, .l_start = byte, .l_len = 1, .l_pid = 0};
}

// These locks belong to the open file description, not the process, so two uses within one process
// conflict as well. By default a conflict fails with EAGAIN instead of waiting.
Status lock_byte(int descriptor, off_t byte, short type, int command = F_OFD_SETLK) {
    struct flock lock = byte_lock(byte, type);
    return Status::of(uninterrupted([&] { return system_calls().fcntl_lock(descriptor, command, &lock); }));
}

bool is_removed(int descriptor) {
    struct stat status;
    return system_calls().fstat(descriptor, &status) == 0 && status.st_nlink == 0;
}

/// True when nobody else uses the object.
bool remove_if_unused(int descriptor, const std::string& path) {
    // Granted only while no other description holds the shared lock, which proves there is no
    // user. It is kept until the descriptor closes, so a newcomer in open() waits until the name
    // is gone.
    if (!lock_byte(descriptor, kUsersByte, F_WRLCK)) return false;
    if (!is_removed(descriptor)) system_calls().unlink(path.c_str());
    return true;
}

}  // namespace

std::string shared_object_path(const SharedName& name) {
    return std::string(kDirectory) + '/' + name.name;
}

Status share_with_group(int descriptor, uint32_t group_id) {
    // Without the group, the mode falls back to 0600: 0660 would let in whatever group the file
    // has now.
    const bool in_group = system_calls().fchown(descriptor, -1, group_id) == 0;
    return Status::of(system_calls().fchmod(descriptor, in_group ? 0660 : 0600));
}

Status check_provenance(int descriptor, uint32_t group_id) {
    struct stat status;
    if (system_calls().fstat(descriptor, &status) < 0) return Error::last();
    const bool known = status.st_uid == 0 || status.st_uid == ::geteuid() || status.st_gid == group_id;
    // Mode 0660 leaves 0 for others and passes; 0664 leaves 4 and gives EACCES, whoever owns the
    // file.
    return known && (status.st_mode & S_IRWXO) == 0 ? Status() : Error{EACCES};
}

Result<SharedObject> SharedObject::create(const SharedName& name) {
    if (open(name)) return Error{EEXIST};

    // It gets its name only when it is locked, or it could be taken for abandoned.
    Result<Descriptor> file = Descriptor::of(system_calls().open(kDirectory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!file) return file.error();
    if (const Status shared = share_with_group(file->number(), name.group_id); !shared) return shared.error();
    if (const Status locked = lock_byte(file->number(), kUsersByte, F_RDLCK); !locked) return locked.error();

    std::string path = shared_object_path(name);
    // A file from O_TMPFILE has no path, so it is linked by way of its /proc entry, a symbolic
    // link that linkat must follow. If another process has taken the name meanwhile, this fails
    // with EEXIST.
    const std::string unnamed = "/proc/self/fd/" + std::to_string(file->number());
    if (system_calls().linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) < 0)
        return Error::last();
    return SharedObject(std::move(path), std::move(*file));
}

Result<SharedObject> SharedObject::open(const SharedName& name) {
    std::string path = shared_object_path(name);
    Result<Descriptor> file = Descriptor::of(system_calls().open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!file) return file.error();
    const int number = file->number();
    if (const Status trusted = check_provenance(number, name.group_id); !trusted) return trusted.error();
    if (remove_if_unused(number, path)) return Error{ENOENT};
    if (const Status locked = lock_byte(number, kUsersByte, F_RDLCK, F_OFD_SETLKW); !locked) return locked.error();
    // The wait may have ended because the last user unlinked the file; joining it then would give
    // an object that nobody else can find.
    if (is_removed(number)) return Error{ENOENT};
    return SharedObject(std::move(path), std::move(*file));
}

void SharedObject::leave() {
    if (!descriptor_) return;
    // Letting go first, so that one of two users who leave together finds itself the last.
    (void)lock_byte(descriptor(), kUsersByte, F_UNLCK);
    remove_if_unused(descriptor(), path_);
}

Result<uint64_t> SharedObject::size() const {
    struct stat status;
    if (system_calls().fstat(descriptor(), &status) < 0) return Error::last();
    return static_cast<uint64_t>(status.st_size);
}

Status SharedObject::resize(uint64_t size) {
    return Status::of(system_calls().ftruncate(descriptor(), static_cast<off_t>(size)));
}

Status SharedObject::claim() {
    const Status locked = lock_byte(descriptor(), kOwnerByte, F_WRLCK);
    claimed_ = static_cast<bool>(locked);
    return locked.error().number == EAGAIN ? Error{EBUSY} : locked;
}

bool SharedObject::has_owner() const {
    struct flock lock = byte_lock(kOwnerByte, F_RDLCK);
    // Our own lock never conflicts with our query, so claimed_ answers for us. For others, the
    // kernel writes F_UNLCK when nothing stands in the way; a failed query also reads as no owner.
    return claimed_ || (system_calls().fcntl_lock(descriptor(), F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK);
}

}  // namespace tarv::platform
