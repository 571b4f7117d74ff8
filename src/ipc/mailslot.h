// Machine-wide queues of short, typed texts. Failures set errno. One thread of a process uses the queues.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/descriptor.h"

namespace tarv {

inline constexpr size_t kMaxMailslotText = 4096;
inline constexpr int32_t kAnyMessageType = 0;

/// Creates this process's queue, or only checks that somebody has. Returns its key, or -1: with EEXIST when it cannot
/// be created because it is there. `number` must not be 0; the case of `name` and the kind of its slashes do not count.
int32_t MSltOpen(int32_t number, std::string_view name, bool create);

/// Sends `text`, up to its first NUL and at most kMaxMailslotText bytes. ENOENT when there is no such queue.
bool MSltSend(int32_t key, int32_t type, std::string_view text);

/// Delivers the oldest message of `wanted_type`, cut to `max_length`, and returns its type. Others are kept for later.
/// A negative time-out is none. Returns -1 on failure, with EINTR after the time-out.
int32_t MSltRecv(int32_t key, int32_t wanted_type, int32_t timeout_ms, std::string& text,
                 size_t max_length = kMaxMailslotText);

/// Drops this process's queue with all that is in it. False when it has none of this key.
bool MSltClose(int32_t key);

std::string mslt_slot_name(int32_t key);

/// Watches whether another process's queue is there, through one connection that sends nothing: its owner keeps it
/// unread in one place however long it is held, where each probe by MSltOpen leaves a connection of its own.
class MailslotWatch {
public:
    explicit MailslotWatch(int32_t key) : key_(key) {}

    /// False, with errno, when the queue cannot be reached. A connection that the owner hung up is made anew, as a
    /// queue opened again under the key is there; a full queue counts as there.
    bool queue_is_there();

private:
    int32_t key_;
    std::optional<platform::Descriptor> connection_;
};

}  // namespace tarv
