#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/shared_object.h"

namespace tarv::platform {

/// A range of this process's address space.
class MappedView {
public:
    /// Maps the whole object for reading and writing: at exactly `address`, or anywhere when that is null.
    /// EEXIST when something else lies there.
    static Result<MappedView> map(const SharedObject& object, void* address);

    /// Keeps addresses from being used, and takes no memory.
    static Result<MappedView> reserve(size_t size);

    MappedView(MappedView&& other) noexcept : base_(std::exchange(other.base_, nullptr)), size_(other.size_) {}
    MappedView& operator=(MappedView&&) = delete;
    ~MappedView() { (void)release(); }

    std::byte* base() const { return base_; }
    size_t size() const { return size_; }
    Status release();

private:
    MappedView(void* base, size_t size) : base_(static_cast<std::byte*>(base)), size_(size) {}

    std::byte* base_;
    size_t size_;
};

/// An object takes memory only where it is used, and touching a page when the machine has none left is fatal.
/// This obtains the pages beforehand, so that the lack is an error.
Status commit_pages(const SharedObject& object, uint64_t offset, uint64_t length);

/// Gives the memory back. The range reads as zeros afterwards.
Status decommit_pages(const SharedObject& object, uint64_t offset, uint64_t length);

}  // namespace tarv::platform
