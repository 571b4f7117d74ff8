// The object cache's default store: two hash tables, by path and by section name, each together with the package
// combination. Callers go through object_cache.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "ipc/object_cache.h"

namespace tarv {

struct ShmNode {
    const char* file_name;
    const char* section;
    const char* combination;
    void* object;
    ShmObjectKind kind;
    int64_t modified;  // of the file, when it was loaded
    std::atomic<ShmNode*> next;
};

/// Makes the table when the directory slot is empty.
void shmInitNodeTable(ShmAllocator allocate);

/// Gives the table its buckets, unless it has them.
void srddInitNodeArrays(ShmAllocator allocate, int64_t load_table_size);

/// The smallest prime above `number`.
uint64_t shmNextPrime(uint64_t number);

/// Returns kShmAdded, kShmAddedAgain, kShmPresent or kShmAddFailed.
int shmAddObjectToShm(ShmAllocator allocate, std::string_view context, std::string_view section, std::string_view path,
                      ShmObjectKind kind, void* object, const FileStatus& status);

/// The newest node of that name, unless its file has changed.
const ShmNode* shmGetObjectByFN(std::string_view path, std::string_view context);
const ShmNode* shmGetObjectBySN(std::string_view combination, std::string_view section);

/// Takes an object out of both tables. Returns 0, or -1 when it is not in them.
int shmDeleteObject(std::string_view context, std::string_view section, std::string_view path);

/// Visits every object once.
void shmWalkNodes(const std::function<void(const ShmNode&)>& visit);

}  // namespace tarv
