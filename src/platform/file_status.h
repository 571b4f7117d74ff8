#pragma once

#include <cstdint>

namespace tarv::platform {

struct FileStatus {
    static constexpr uint32_t kTypeMask = 0170000;
    static constexpr uint32_t kDirectory = 0040000;
    static constexpr uint32_t kRegular = 0100000;
    static constexpr uint32_t kSymbolicLink = 0120000;
    static constexpr uint32_t kSocket = 0140000;

    uint32_t mode = 0;  // type and permission bits
    uint64_t inode = 0;
    uint64_t device = 0;
    uint64_t raw_device = 0;  // of a device file
    uint32_t links = 0;
    uint32_t owner = 0;
    uint32_t group = 0;
    int64_t size = 0;
    // Seconds since 1970, UTC.
    int64_t accessed = 0;
    int64_t modified = 0;
    int64_t changed = 0;
    int32_t modified_ns = 0;  // within its second

    bool is_directory() const { return (mode & kTypeMask) == kDirectory; }
    bool is_regular() const { return (mode & kTypeMask) == kRegular; }
    bool is_symbolic_link() const { return (mode & kTypeMask) == kSymbolicLink; }  // as `link_status` sees it
    bool is_socket() const { return (mode & kTypeMask) == kSocket; }
    bool is_same_file(const FileStatus& other) const { return inode == other.inode && device == other.device; }
};

}  // namespace tarv::platform
