#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor.h"
#include "platform/file_status.h"

namespace tarv::platform {

/// What we make is for its owner and the environment's group, as far as the creation mask allows.
inline constexpr uint32_t kFilePermissions = 0660;
inline constexpr uint32_t kDirectoryPermissions = 0770;

enum class Access { kRead, kWrite, kReadWrite };

struct OpenOptions {
    Access access = Access::kRead;
    bool create = false;
    bool exclusive = false;  // with create: the file must be new
    bool truncate = false;
    bool append = false;
    bool no_link = false;  // the file itself may not be a symbolic link: ELOOP
    uint32_t permissions = kFilePermissions;
};

/// A directory does not open: EISDIR.
Result<Descriptor> open_file(const std::string& path, const OpenOptions& options = {});

/// A file without a name in `directory`, for the owner alone, which is gone once closed.
Result<Descriptor> open_unnamed_file(const std::string& directory);

/// For `sync_file`, and for reaching what is in it without its path.
Result<Descriptor> open_directory(const std::string& path);

/// `whence` is SEEK_SET, SEEK_CUR or SEEK_END. Returns the new position.
Result<int64_t> seek(int descriptor, int64_t offset, int whence);
/// Fills `buffer` unless the file ends first. Neither of these two moves the position.
Result<size_t> read_at(int descriptor, std::span<char> buffer, int64_t offset);
Status write_at(int descriptor, std::string_view bytes, int64_t offset);
Status truncate_file(int descriptor, int64_t size);
/// Returns when what was written is on the disk.
Status sync_file(int descriptor);
Status set_inheritable(int descriptor, bool inheritable);

Result<std::string> read_file(const std::string& path);
/// Readers see the old contents or the new, even after a crash. An existing file keeps its permissions.
Status replace_file(const std::string& path, std::string_view contents, uint32_t permissions = kFilePermissions);

Result<FileStatus> file_status(const std::string& path);
Result<FileStatus> file_status(int descriptor);
/// Of a symbolic link itself.
Result<FileStatus> link_status(const std::string& path);
bool file_exists(const std::string& path);

inline constexpr int kMayExecute = 1;
inline constexpr int kMayWrite = 2;
inline constexpr int kMayRead = 4;

enum class Rights { kEffective, kReal };
/// With a mask of 0, only whether the file exists.
Status check_access(const std::string& path, int mask, Rights rights = Rights::kEffective);

Status set_permissions(const std::string& path, uint32_t permissions);
Status set_permissions(int descriptor, uint32_t permissions);
Status set_owner(const std::string& path, uint32_t user_id);
/// Gives what the descriptor opened, a file or a directory, to the group, with exactly these permissions, whatever the
/// creation mask. The permissions narrow to the owner's when the group cannot be given.
Status share_with_group(int descriptor, uint32_t group_id, uint32_t permissions);
Status set_file_times(const std::string& path, int64_t accessed, int64_t modified);

Status remove_file(const std::string& path);
/// Makes `path` a symbolic link to `target`; EEXIST when something is there.
Status make_symbolic_link(const std::string& target, const std::string& path);
/// What a symbolic link points to.
Result<std::string> read_symbolic_link(const std::string& path);
/// Replaces `target` in one step. EXDEV between file systems.
Status rename_file(const std::string& source, const std::string& target);

Status make_directory(const std::string& path);
/// Makes those above it too. An existing directory is no failure.
Status make_directories(const std::string& path);
Status remove_directory(const std::string& path);
/// Sorted, and without "." and "..".
Result<std::vector<std::string>> list_directory(const std::string& path);

Result<std::string> current_directory();
Status change_directory(const std::string& path);
/// The absolute path without symbolic links. The file must exist.
Result<std::string> canonical_path(const std::string& path);
/// $TMPDIR, or /tmp.
std::string temporary_directory();

enum class VolumeKind { kFixed, kRemote, kOptical, kMemory };

struct Volume {
    VolumeKind kind;
    std::string mount_point;
    uint32_t serial;
};
Result<Volume> volume_of(const std::string& path);

enum class LockType { kUnlock, kShared, kExclusive };
enum class LockWait { kFailAtOnce, kWait };

struct Region {
    int64_t start = 0;
    int64_t length = 0;  // 0: to the end and beyond; negative: the bytes before the start
    int whence = 0;      // what the start counts from, as for seek
};

/// Replaces whatever this open file holds on the region, wholly or not at all. Another open of the same file conflicts
/// (EACCES), in this process too. Locks end when the file is closed.
Status lock_region(int descriptor, LockType type, Region region = {}, LockWait wait = LockWait::kFailAtOnce);

}  // namespace tarv::platform
