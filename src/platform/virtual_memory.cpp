/*
 * Hands out private, zero-filled memory from mmap, either reserved first and opened later by
 * mprotect or usable at once, and reports the address space that the process uses and has left.
 */
#include "platform/virtual_memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "platform/file.h"
#include "platform/system_calls.h"

namespace tarv::platform {

namespace {

constexpr uint64_t kUserAddressSpace = uint64_t{1} << 47;

Result<std::byte*> map(size_t size, int protection) {
    void* start = system_calls().mmap(nullptr, size, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) return Error::last();
    return static_cast<std::byte*>(start);
}

}  // namespace

Result<std::byte*> reserve_addresses(size_t size) {
    return map(size, PROT_NONE);
}

Status commit_memory(std::byte* start, size_t size) {
    return Status::of(system_calls().mprotect(start, size, PROT_READ | PROT_WRITE));
}

Result<std::byte*> allocate_memory(size_t size) {
    return map(size, PROT_READ | PROT_WRITE);
}

MemoryUse memory_use() {
    uint64_t total_pages = 0;
    uint64_t data_pages = 0;
    if (const auto text = read_file("/proc/self/statm")) {
        // Both counts stay 0 when the file cannot be read.
        std::sscanf(text->c_str(), "%" SCNu64 " %*u %*u %*u %*u %" SCNu64, &total_pages, &data_pages);
    }
    rlimit limit{.rlim_cur = RLIM_INFINITY};
    ::getrlimit(RLIMIT_AS, &limit);

    const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    // Without a limit rlim_cur is the largest number, so 128 TiB applies.
    const uint64_t allowed = std::min<uint64_t>(limit.rlim_cur, kUserAddressSpace);
    const uint64_t used = total_pages * page;
    // The inner min keeps the unsigned subtraction from wrapping: 5 GiB used of 4 allowed leaves
    // 0.
    return {used, allowed - std::min(used, allowed), data_pages * page};
}

}  // namespace tarv::platform
