#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "env/files/local_files.h"
#include "env/streams/stream.h"

// Operations on files by name. A name may hold variables, and is remote when it has the form host!path.
// Failures set errno.

namespace tarv {

std::optional<FileStatus> stream_stat(std::string_view name);
/// The status of the first existing candidate of a file-name template, which becomes the sopen_last_name.
std::optional<FileStatus> stream_stat_with_explode(std::string_view name);

/// These return 0 or -1.
int stream_access(std::string_view name, int mode);
int stream_chmod(std::string_view name, uint32_t mode);
/// Owners are never changed: this only checks the name.
int stream_chown(std::string_view name, std::string_view owner, std::string_view group);
int stream_remove(std::string_view name);

/// These return 1 or -1.
int stream_unlink(std::string_view name);
int stream_rmdir(std::string_view name);

/// Makes a directory and those above it: 1, 0 when it existed, or -1.
int stream_mkdirs(std::string_view name);

// Failures of a copy between two machines; any other is -1.
inline constexpr int kCopyReadFailed = -2;
inline constexpr int kCopyWriteFailed = -3;
inline constexpr int kCopySourceNotRemoved = -4;

int stream_copy(std::string_view source, std::string_view target, bool move);
inline int stream_copy_file(std::string_view source, std::string_view target) {
    return stream_copy(source, target, false);
}
inline int stream_move_file(std::string_view source, std::string_view target) {
    return stream_copy(source, target, true);
}

std::optional<VolumeInfo> stream_dirinfo(std::string_view name);

/// An open directory listing.
class stream_dir {
public:
    virtual ~stream_dir() = default;
    /// The next entry whose type is in `mask`, valid until the next call; null at the end.
    virtual const DirectoryEntry* next(int mask) = 0;
    virtual int rewind() = 0;
    virtual int close() = 0;
};
using StreamDirPtr = std::unique_ptr<stream_dir>;

/// The entries of a directory, by their own names.
StreamDirPtr stream_listdir(std::string_view name);
/// The entries to `depth` levels (0: all), by their whole paths, each directory before its contents.
StreamDirPtr stream_listdir_recursive(std::string_view name, int depth);

/// A mask of 0 takes files and directories.
const DirectoryEntry* stream_readdir(stream_dir& dir, int mask = 0);
inline int stream_rewinddir(stream_dir& dir) {
    return dir.rewind();
}
int stream_closedir(StreamDirPtr& dir);

}  // namespace tarv
