/*
 * Wraps the system's file calls in functions that answer a Result or a Status. Most pass straight
 * to system_calls(); the rest build on them, such as replace_file, which writes a draft beside the
 * target, flushes it and renames it into place. Paths given to volume_of are made canonical first,
 * because the search for the mount point climbs from parent to parent. Reads and writes at an
 * offset leave the descriptor's own position alone.
 */
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/system_calls.h"

namespace tarv::platform {

namespace {

// The mode that stat gives also holds the file's type; this keeps the nine access bits and the
// set-user-ID, set-group-ID and sticky bits.
constexpr uint32_t kPermissionBits = 07777;

int open_flags(const OpenOptions& options) {
    // Set for every open: the file does not pass to programs that are started, and a terminal
    // opened by path does not become the controlling one.
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (options.access) {
        case Access::kRead: flags |= O_RDONLY; break;
        case Access::kWrite: flags |= O_WRONLY; break;
        case Access::kReadWrite: flags |= O_RDWR; break;
    }
    if (options.create) flags |= O_CREAT;
    if (options.exclusive) flags |= O_EXCL;
    if (options.truncate) flags |= O_TRUNC;
    if (options.append) flags |= O_APPEND;
    if (options.no_link) flags |= O_NOFOLLOW;
    return flags;
}

Result<FileStatus> to_status(int result, const struct stat& status) {
    // `status` is filled only when the call succeeded, so the result is tested before any field is
    // read.
    if (result < 0) return Error::last();
    return FileStatus{.mode = status.st_mode,
                      .inode = status.st_ino,
                      .device = status.st_dev,
                      .raw_device = status.st_rdev,
                      .links = static_cast<uint32_t>(status.st_nlink),
                      .owner = status.st_uid,
                      .group = status.st_gid,
                      .size = status.st_size,
                      .accessed = status.st_atime,
                      .modified = status.st_mtime,
                      .changed = status.st_ctime,
                      .modified_ns = static_cast<int32_t>(status.st_mtim.tv_nsec)};
}

/// Takes over a text that the C library allocated, or its failure.
Result<std::string> allocated_text(char* text) {
    if (!text) return Error::last();
    const std::unique_ptr<char, decltype(&std::free)> owner(text, &std::free);
    return std::string(text);
}

std::string parent_of(const std::string& path) {
    // Slashes at the end are passed over first: "/var/log/" gives "/var". The length of at least 1
    // keeps the root, so "/var" gives "/", and a bare name gives ".".
    const size_t slash = path.rfind('/', path.find_last_not_of('/'));
    if (slash == std::string::npos) return ".";
    return path.substr(0, std::max<size_t>(slash, 1));
}

// A rename lasts through a power failure only once the directory that holds the name is flushed
// too.
Status sync_directory(const std::string& path) {
    const auto directory = Descriptor::of(system_calls().open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return directory ? Status::of(system_calls().fsync(directory->number())) : directory.error();
}

Status write_replacement(const std::string& draft, const std::string& path, std::string_view contents,
                         uint32_t permissions) {
    // Exclusive, so the draft is a new file and not one that somebody else has open.
    auto file =
        open_file(draft, {.access = Access::kWrite, .create = true, .exclusive = true, .permissions = permissions});
    if (!file) return file.error();
    // An existing file's owner, group and mode carry over to the draft, and its mode then wins
    // over `permissions`, which serve for a new file.
    if (const auto old = file_status(path)) {
        // Only the superuser can keep the owner; others keep the group when they belong to it.
        if (system_calls().fchown(file->number(), old->owner, old->group) < 0)
            std::ignore = system_calls().fchown(file->number(), -1, old->group);
        // Comes after the change of owner, since that can clear the set-user-ID and set-group-ID
        // bits.
        if (const Status kept = set_permissions(file->number(), old->mode); !kept) return kept;
    }
    if (const Status written = write_all(file->number(), contents); !written) return written;
    // Flushed before the rename, so that after a power failure the path does not name a file whose
    // contents never arrived.
    if (const Status synced = sync_file(file->number()); !synced) return synced;
    return rename_file(draft, path);
}

VolumeKind volume_kind(long type) {
    // Cut to 32 bits, because some of these numbers have the top bit set and would not match if
    // the sign were extended.
    switch (static_cast<uint32_t>(type)) {
        case NFS_SUPER_MAGIC:
        case CIFS_SUPER_MAGIC:
        case SMB2_SUPER_MAGIC: return VolumeKind::kRemote;
        case ISOFS_SUPER_MAGIC:
        case UDF_SUPER_MAGIC: return VolumeKind::kOptical;
        case TMPFS_MAGIC:
        case RAMFS_MAGIC: return VolumeKind::kMemory;
        default: return VolumeKind::kFixed;
    }
}

std::string mount_point_of(std::string path, uint64_t device) {
    // Climbs while the parent lies on the same device. From /mnt/disk/a, with /mnt on another
    // device, it stops at /mnt/disk. The path must be absolute: a relative one would come to "."
    // and never reach "/".
    while (path != "/") {
        const std::string parent = parent_of(path);
        const auto status = file_status(parent);
        if (!status || status->device != device) break;
        path = parent;
    }
    return path;
}

}  // namespace

Result<Descriptor> open_file(const std::string& path, const OpenOptions& options) {
    auto file = Descriptor::of(
        uninterrupted([&] { return system_calls().open(path.c_str(), open_flags(options), options.permissions); }));
    // The system lets a directory be opened for reading and fails only at the first read. The
    // check brings that error forward, and the descriptor closes on the way out.
    if (file && options.access == Access::kRead) {
        if (const auto status = file_status(file->number()); status && status->is_directory()) return Error{EISDIR};
    }
    return file;
}

Result<Descriptor> open_unnamed_file(const std::string& directory) {
    // The file never gets a name here, and its space is freed when the last descriptor to it
    // closes.
    return Descriptor::of(system_calls().open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
}

Result<Descriptor> open_directory(const std::string& path) {
    return Descriptor::of(system_calls().open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Result<int64_t> seek(int descriptor, int64_t offset, int whence) {
    const int64_t position = system_calls().lseek(descriptor, offset, whence);
    if (position < 0) return Error::last();
    return position;
}

Result<size_t> read_at(int descriptor, std::span<char> buffer, int64_t offset) {
    size_t total = 0;
    // A call may bring less than was asked for, so this goes on until the buffer is full or the
    // file ends. With 100 bytes left in the file and a buffer of 4096, it answers 100.
    while (total < buffer.size()) {
        const auto rest = buffer.subspan(total);
        const ssize_t count =
            uninterrupted([&] { return system_calls().pread(descriptor, rest.data(), rest.size(), offset + total); });
        if (count < 0) return Error::last();
        if (count == 0) break;
        total += count;
    }
    return total;
}

Status write_at(int descriptor, std::string_view bytes, int64_t offset) {
    // Asked once for the whole call, so however many rounds the write takes, it uses up one count
    // of fail_nth_write.
    if (write_fault_due()) return Error::last();
    while (!bytes.empty()) {
        const ssize_t count =
            uninterrupted([&] { return system_calls().pwrite(descriptor, bytes.data(), bytes.size(), offset); });
        if (count < 0) return Error::last();
        bytes.remove_prefix(count);
        offset += count;
    }
    return {};
}

Status truncate_file(int descriptor, int64_t size) {
    return Status::of(uninterrupted([&] { return system_calls().ftruncate(descriptor, size); }));
}

Status sync_file(int descriptor) {
    // Flushes the contents and what is needed to read them back, such as a new size, but not
    // necessarily the times.
    return Status::of(uninterrupted([&] { return system_calls().fdatasync(descriptor); }));
}

Status set_inheritable(int descriptor, bool inheritable) {
    return Status::of(system_calls().fcntl(descriptor, F_SETFD, inheritable ? 0 : FD_CLOEXEC));
}

Result<std::string> read_file(const std::string& path) {
    const auto file = open_file(path);
    if (!file) return file.error();
    return read_to_end(file->number());
}

Status replace_file(const std::string& path, std::string_view contents, uint32_t permissions) {
    // The draft lies in the target's directory because a rename cannot cross file systems, and the
    // thread's number keeps two threads that replace the same file apart.
    const std::string draft = path + ".new" + std::to_string(::gettid());
    // A draft left by an earlier run that ended midway would make the exclusive creation fail.
    std::ignore = remove_file(draft);
    const Status replaced = write_replacement(draft, path, contents, permissions);
    if (!replaced) {
        std::ignore = remove_file(draft);
        return replaced;
    }
    // A failure here is reported although the new file is already in place.
    return sync_directory(parent_of(path));
}

Result<FileStatus> file_status(const std::string& path) {
    struct stat status;
    return to_status(system_calls().stat(path.c_str(), &status), status);
}

Result<FileStatus> file_status(int descriptor) {
    struct stat status;
    return to_status(system_calls().fstat(descriptor, &status), status);
}

Result<FileStatus> link_status(const std::string& path) {
    struct stat status;
    return to_status(system_calls().lstat(path.c_str(), &status), status);
}

bool file_exists(const std::string& path) {
    // Links are followed, and every failure counts as absence: a link to nothing and a path that
    // may not be searched both give false.
    return static_cast<bool>(file_status(path));
}

Status check_access(const std::string& path, int mask, Rights rights) {
    // The mask goes to the system unchanged, so the constants must equal the system's own.
    static_assert(kMayExecute == X_OK && kMayWrite == W_OK && kMayRead == R_OK);
    return Status::of(
        system_calls().faccessat(AT_FDCWD, path.c_str(), mask, rights == Rights::kEffective ? AT_EACCESS : 0));
}

Status set_permissions(const std::string& path, uint32_t permissions) {
    return Status::of(system_calls().chmod(path.c_str(), permissions & kPermissionBits));
}

Status set_permissions(int descriptor, uint32_t permissions) {
    return Status::of(system_calls().fchmod(descriptor, permissions & kPermissionBits));
}

Status share_with_group(int descriptor, uint32_t group_id, uint32_t permissions) {
    // The group changes before the permissions do, so the file's former group is not given bits
    // meant for the new one. If the change fails, only the owner's bits remain: 0660 becomes 0600.
    const bool in_group = system_calls().fchown(descriptor, static_cast<uid_t>(-1), group_id) == 0;
    const uint32_t owners = permissions & 0700;
    return Status::of(system_calls().fchmod(descriptor, in_group ? permissions & kPermissionBits : owners));
}

Status set_owner(const std::string& path, uint32_t user_id) {
    return Status::of(system_calls().chown(path.c_str(), user_id, static_cast<gid_t>(-1)));
}

Status set_file_times(const std::string& path, int64_t accessed, int64_t modified) {
    const timespec times[] = {{accessed, 0}, {modified, 0}};
    return Status::of(system_calls().utimensat(AT_FDCWD, path.c_str(), times, 0));
}

Status remove_file(const std::string& path) {
    return Status::of(system_calls().unlink(path.c_str()));
}

Status make_symbolic_link(const std::string& target, const std::string& path) {
    return Status::of(system_calls().symlink(target.c_str(), path.c_str()));
}

Result<std::string> read_symbolic_link(const std::string& path) {
    std::string target(4096, '\0');
    const ssize_t length = system_calls().readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return Error::last();
    // readlink adds no terminator and answers the length, so the text is cut to that.
    target.resize(static_cast<size_t>(length));
    return target;
}

Status rename_file(const std::string& source, const std::string& target) {
    return Status::of(system_calls().rename(source.c_str(), target.c_str()));
}

Status make_directory(const std::string& path) {
    return Status::of(system_calls().mkdir(path.c_str(), kDirectoryPermissions));
}

Status make_directories(const std::string& path) {
    Status made = make_directory(path);
    // The whole path is tried first, and parents are made only when one is missing. For a/b/c with
    // only a present, the first attempt fails, the call for a/b makes that, and c is then tried
    // again.
    if (made.error().number == ENOENT && path.find('/') != std::string::npos) {
        made = make_directories(parent_of(path));
        if (made) made = make_directory(path);
    }
    // Something already there, perhaps made by another process in the meantime, counts as success
    // only when it is a directory; a plain file there leaves EEXIST as the answer.
    if (made.error().number != EEXIST) return made;
    const auto status = file_status(path);
    if (!status) return status.error();
    return status->is_directory() ? Status() : made;
}

Status remove_directory(const std::string& path) {
    return Status::of(system_calls().rmdir(path.c_str()));
}

Result<std::vector<std::string>> list_directory(const std::string& path) {
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(system_calls().opendir(path.c_str()), &::closedir);
    if (!directory) return Error::last();

    std::vector<std::string> names;
    for (;;) {
        // readdir answers null both at the end and on failure, and only errno tells which. It is
        // cleared each time, because the work on the last name may have changed it.
        errno = 0;
        const dirent* entry = ::readdir(directory.get());
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    if (errno != 0) return Error::last();
    // The system gives the names in no useful order; sorting makes the answer repeatable.
    std::ranges::sort(names);
    return names;
}

Result<std::string> current_directory() {
    return allocated_text(system_calls().getcwd());
}

Status change_directory(const std::string& path) {
    return Status::of(system_calls().chdir(path.c_str()));
}

Result<std::string> canonical_path(const std::string& path) {
    return allocated_text(system_calls().realpath(path.c_str()));
}

std::string temporary_directory() {
    const char* directory = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return directory && *directory ? directory : "/tmp";
}

Result<Volume> volume_of(const std::string& path) {
    const auto canonical = canonical_path(path);
    if (!canonical) return canonical.error();
    const auto status = file_status(*canonical);
    if (!status) return status.error();
    struct statfs system;
    if (system_calls().statfs(canonical->c_str(), &system) < 0) return Error::last();
    return Volume{volume_kind(system.f_type), mount_point_of(*canonical, status->device),
                  static_cast<uint32_t>(status->device)};
}

Status lock_region(int descriptor, LockType type, Region region, LockWait wait) {
    // The zeros matter: these lock commands demand a process number of 0 in the request.
    struct flock request = {};
    request.l_type = type == LockType::kUnlock ? F_UNLCK : type == LockType::kShared ? F_RDLCK : F_WRLCK;
    request.l_whence = static_cast<short>(region.whence);
    request.l_start = region.start;
    // A length of 0 reaches to the end of the file, however far it grows.
    request.l_len = region.length;

    // These locks belong to the open file and not to the process, so two separate opens conflict
    // even within one process, and closing some other descriptor of the same file does not drop
    // them.
    const int command = wait == LockWait::kWait ? F_OFD_SETLKW : F_OFD_SETLK;
    if (uninterrupted([&] { return system_calls().fcntl_lock(descriptor, command, &request); }) == 0) return {};
    // A region that somebody else holds is reported as EACCES, so callers have one number to test
    // for.
    return Error{errno == EAGAIN ? EACCES : errno};
}

}  // namespace tarv::platform
