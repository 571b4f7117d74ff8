#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "env/files/file_operations.h"
#include "env/streams/stream.h"
#include "vm/process/process.h"

namespace tarv::builtins {

// The kinds of slot. They are bits, so that a built-in can name those that it accepts.
inline constexpr uint32_t SIO_SEQ = 1;
inline constexpr uint32_t SIO_DIR = 2;
inline constexpr uint32_t SIO_PIPE = 4;
inline constexpr uint32_t SIO_LSOCK = 8;
inline constexpr uint32_t SIO_SOCK = 16;
inline constexpr uint32_t SIO_IMS = 32;

inline constexpr uint32_t kDataStreams = SIO_SEQ | SIO_PIPE | SIO_IMS;
inline constexpr uint32_t kAnySlot = ~uint32_t{0};

/// What a kind of slot keeps beside its streams. It goes when the slot is closed, after the streams.
struct SlotState {
    virtual ~SlotState() = default;
};

struct sio_entry {
    /// Both directions, unless there is a `secondary`.
    al_stream& output() const { return secondary ? *secondary : *primary; }

    uint32_t kind = 0;  // 0 in a free slot
    int32_t owner = 0;  // a pid
    StreamPtr primary;
    StreamPtr secondary;               // what a pipe or a socket is written through
    StreamDirPtr listing;              // SIO_DIR has this in place of a stream
    uint32_t state = 0;                // bits of the slot's kind
    std::unique_ptr<SlotState> extra;  // SIO_LSOCK has this in place of a stream
    uint64_t serial = 0;               // which opening holds the slot: a handle is reused, this never
};

/// The open streams and directory listings of all processes, by the handles that programs hold. Any process may use
/// any handle; the one that opened it closes it when it ends.
class StreamTable {
public:
    static constexpr int32_t kSlotCount = 352;
    static constexpr int32_t kFull = -11;

    /// The lowest free handle; or kFull, which is logged. Ask before opening, since that may empty a file.
    int32_t sio_alloc() const;
    /// Fills the slot that sio_alloc named, and returns its handle.
    int32_t sio_set(int32_t handle, mir_process& owner, sio_entry entry);

    /// Null unless the handle names a slot of one of these kinds.
    sio_entry* find(int32_t handle, uint32_t kinds) {
        return handle >= 1 && handle <= kSlotCount && (slots_[handle - 1].kind & kinds) ? &slots_[handle - 1] : nullptr;
    }

    /// Hands an open slot to another process, which closes it when it ends.
    void sio_adopt(int32_t handle, mir_process& owner);

    /// Frees the slot in any case. -1, with errno, when there was none or when output has been lost.
    int stream_close(int32_t handle);
    /// Nobody is left to be told of lost output, so that is logged.
    void sio_close_process(int32_t pid);

private:
    std::array<sio_entry, kSlotCount> slots_;
};

StreamTable& sio_table();

}  // namespace tarv::builtins
