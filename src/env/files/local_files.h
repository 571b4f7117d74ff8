#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_status.h"

// Operations on plain local paths. Unless said otherwise they return 0, or -1 and set errno.

namespace tarv {

inline constexpr int kAccessExists = 0;
inline constexpr int kAccessWrite = 2;
inline constexpr int kAccessRead = 4;
inline constexpr int kAccessReadWrite = kAccessRead | kAccessWrite;

int al_access(const std::string& path, int mode);

/// Whose rights HAL_access_ex tests: those that an open would use, or those of the account that started the program.
enum class AccessCheck { kByOpening = 1, kByPermissions = 2 };
int HAL_access_ex(const std::string& path, int mode, AccessCheck check);

std::optional<platform::FileStatus> al_stat(const std::string& path);
std::optional<platform::FileStatus> al_fstat(int descriptor);
bool is_directory(const std::string& path);

int al_chmod(const std::string& path, uint32_t mode);
int al_utime(const std::string& path, int64_t accessed, int64_t modified);
int al_remove(const std::string& path);
int al_mkdir(const std::string& path);
int al_rmdir(const std::string& path);

/// Replaces `target`, which stays as it was when the move fails. Works across file systems too.
int rename_file(const std::string& source, const std::string& target);
/// Refuses to copy a file onto itself, by whatever name.
int copy_file(const std::string& source, const std::string& target);

// Types of directory entries, and masks of them.
inline constexpr int kEntryDirectory = 1;
inline constexpr int kEntryFile = 4;
inline constexpr int kEntryAny = kEntryDirectory | kEntryFile;

inline constexpr int kEntryReadable = 1;
inline constexpr int kEntryWritable = 2;
inline constexpr int kEntryExecutable = 4;

struct DirectoryEntry {
    std::string name;
    int type = kEntryFile;
    int permissions = 0;
    int64_t size = 0;  // 0 for a directory
};

/// The entries whose type is in `mask` (0: all), sorted by name. The path "\\." lists the file system's root.
std::optional<std::vector<DirectoryEntry>> find_files(const std::string& path, int mask = kEntryAny);
/// The entries to `depth` levels by their whole paths, each directory before its contents. Links are not entered.
std::optional<std::vector<DirectoryEntry>> find_files_recursive(const std::string& path, int depth,
                                                                int mask = kEntryAny);

enum class DriveType { kUnknown, kNoRoot, kRemovable, kFixed, kRemote, kCdRom, kRamDisk };

struct VolumeInfo {
    DriveType type = DriveType::kUnknown;
    std::string name;
    uint32_t serial = 0;
};

/// The file system that holds `path`.
std::optional<VolumeInfo> volume_info(const std::string& path);

}  // namespace tarv
