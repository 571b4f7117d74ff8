// The object cache's other store, the shared data store. It knows a file by its host, device and inode, under whatever
// path it was opened, and keeps an object for each package context. Callers go through object_cache.h.
#pragma once

#include <functional>
#include <string_view>

#include "ipc/object_cache.h"

namespace tarv {

/// Returns kShmAdded, kShmAddFailed, or kShmContextPresent when the context has an object, however old.
int sds_add(ShmAllocator allocate, std::string_view path, const FileStatus& status, void* object,
            std::string_view context);

/// The object of the context, or without one the newest of any. Null when the file has changed.
void* sds_search(std::string_view path, const FileStatus& status, std::string_view context);

/// Enters the object of a file that has changed, and forgets those of its old version.
/// Returns 0, or -1 when the file is not in the store or there is no memory.
int sds_change(ShmAllocator allocate, std::string_view path, const FileStatus& status, void* object,
               std::string_view context);

/// An object of the store. `name` is the file's base name, after `host!` for a remote one.
struct SdsObject {
    std::string name;
    uint64_t device;
    uint64_t inode;
    int64_t modified_ns;
    std::string_view context;
    void* object;
};
void sds_walk(const std::function<void(const SdsObject&)>& visit);

}  // namespace tarv
