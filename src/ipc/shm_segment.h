#pragma once

#include <cstdint>
#include <optional>

#include "ipc/shm_layout.h"
#include "platform/mapping.h"

namespace tarv {

/// The environment's segment, mapped into this process. It takes no locks. Failures are logged and set errno.
class ShmSegment {
public:
    static bool exists();

    /// A new, empty segment at `address`; null lets the system choose.
    static std::optional<ShmSegment> create(uint64_t size, int32_t pieces, void* address, void* host_data);

    /// The existing segment, at its creator's address. That there is none (ENOENT) is not logged.
    static std::optional<ShmSegment> open();

    /// Empties the existing segment and moves it to `address`; when that is taken, to its old address or anywhere.
    static void clear_and_move(void* address);

    ShmHeader& header() const { return *reinterpret_cast<ShmHeader*>(view_.base()); }
    uint64_t remaining() const { return view_.size() - used(); }

    /// `size` is a multiple of 8, and at most what remains. Null when the machine has no memory for it.
    void* allocate(size_t size);

    /// Empties the directory and gives all memory back.
    void clear();

    /// For a process that is exiting: it no longer keeps the segment alive, but can still read it.
    void leave() { object_.leave(); }

private:
    ShmSegment(platform::SharedObject object, platform::MappedView view)
        : object_(std::move(object)), view_(std::move(view)) {}

    uint64_t used() const { return header().pieces[0].next_free - header().pieces[0].base; }
    void start_empty();

    platform::SharedObject object_;
    platform::MappedView view_;
};

}  // namespace tarv
