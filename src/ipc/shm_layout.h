// The fixed records of the shared segment.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tarv {

/// The well-known entry points into the segment. What a slot points to is its user's business.
enum class ShmSlot : size_t {
    objects = 1,
    old_objects = 4,
    company_numbers = 6,
    driver_dictionary = 7,
    date_currency = 9,
    runtime_commands = 11,
    audit_sequence = 12,
    options = 13,
    clock = 15,
};

inline constexpr size_t kShmSlotCount = 16;

struct ShmPiece {
    std::byte* base;
    std::byte* next_free;
    uint64_t remaining;
    int32_t id;
};

/// What processes tell the server.
enum class ShmCommandCode : int32_t {
    attach = 1,  // argument: the process id
    detach = 2,  // argument: the process id
    load = 3,    // argument: the report level
};

struct ShmCommand {
    ShmCommandCode code;
    int32_t argument;
};

/// The start of the segment.
struct ShmHeader {
    std::array<ShmPiece, 3> pieces;  // only the first is in use
    std::array<std::atomic<void*>, kShmSlotCount> directory;
    uint64_t reserved;
    uint64_t size;
    int32_t piece_count;
    void* host_data;
    std::atomic<void*> creator_base;    // written last: null while the segment is being made
    std::atomic<int32_t> attach_count;  // kept by the server
    ShmCommand command;
};
static_assert(sizeof(ShmHeader) == 280);

struct ShmClock {
    std::atomic<int64_t> seconds;  // since 1970
    std::atomic<int32_t> keeper;   // the process that sets it; 0 when none does
};

}  // namespace tarv
