#include "platform/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>

#include "platform/system_calls.h"

namespace tarv::platform {
namespace {

Status allocate(const SharedObject& object, int mode, uint64_t offset, uint64_t length) {
    if (length == 0) return {};
    return Status::of(uninterrupted([&] {
        return system_calls().fallocate(object.descriptor(), mode, static_cast<off_t>(offset),
                                        static_cast<off_t>(length));
    }));
}

}  // namespace

Result<MappedView> MappedView::map(const SharedObject& object, void* address) {
    const Result<uint64_t> size = object.size();
    if (!size) return size.error();
    const int flags = MAP_SHARED | (address ? MAP_FIXED_NOREPLACE : 0);
    void* base = system_calls().mmap(address, *size, PROT_READ | PROT_WRITE, flags, object.descriptor(), 0);
    if (base == MAP_FAILED) return Error::last();
    return MappedView(base, *size);
}

Result<MappedView> MappedView::reserve(size_t size) {
    void* base = system_calls().mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return Error::last();
    return MappedView(base, size);
}

Status MappedView::release() {
    return base_ ? Status::of(system_calls().munmap(std::exchange(base_, nullptr), size_)) : Status();
}

Status commit_pages(const SharedObject& object, uint64_t offset, uint64_t length) {
    return allocate(object, FALLOC_FL_KEEP_SIZE, offset, length);
}

Status decommit_pages(const SharedObject& object, uint64_t offset, uint64_t length) {
    return allocate(object, FALLOC_FL_KEEP_SIZE | FALLOC_FL_PUNCH_HOLE, offset, length);
}

}  // namespace tarv::platform
