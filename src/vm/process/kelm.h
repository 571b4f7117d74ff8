#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "vm/events/event.h"

// Messages between processes, addressed by a mask that the receiver listens to.

namespace tarv {

struct mir_process;

inline constexpr size_t kMaxMaskName = 31;

/// A message on its way.
struct KelmLetter {
    std::string_view data;
    std::string_view mask;  // empty: whoever it is sent to takes it
    int32_t sender = 0;
    int32_t type = 0;
    /// Posted to the receiver together with the message.
    std::optional<DsEvent> event{};
};

/// The event that announces a message. Of `values`, the kind and the word after it are replaced.
DsEvent kelm_event(int32_t sender, event_array values = {});

/// Receiver 0 stands for all who listen to the mask; when there is nobody, the mask's program is started for it.
/// Returns the last process that got the message, or 0.
int32_t send_kelm(const KelmLetter& letter, int32_t receiver);

void kelm_add_mask(mir_process& process, std::string_view mask);
void kelm_delete_mask(mir_process& process, std::string_view mask);

// What the runtime itself announces.

void kelm_exit_events(const mir_process& process);
/// Tells those who listen for the shut-down when they are all that is left after this process.
void kelm_shutdown_events(const mir_process& process);
/// A warning or an error that the user is shown.
void kelm_include_event(std::string_view subject, std::string_view text);

}  // namespace tarv
