// Every runtime and driver listens for control commands on a pipe that is named after its process id.
// It serves its own user and the superuser, one client at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/descriptor.h"

namespace tarv {

inline constexpr size_t kMaxPipeMessageData = 536;

enum class PipeMessageType : int32_t {
    command = 1,  // a command record; sent back as the last answer
    output = 2,   // a line of the command's output, and its NUL
};

struct PipeMessage {
    PipeMessageType type;
    int32_t sender;  // the process id that the message claims
    std::string data;
};

/// One end of a conversation. A failed receive hangs up.
struct msgpipe_record {
    platform::Descriptor socket;
};

std::string al_msgpipe_name(int32_t pid);

/// Empty, after logging, when the process has no such pipe or messaging is switched off.
std::optional<msgpipe_record> OpenTarvMsgPipe(int32_t pid);

/// True when closing failed.
bool CloseTarvMsgPipe(msgpipe_record& pipe);

/// Returns 0 or -1.
int SendTarvMsgToPipe(msgpipe_record& pipe, PipeMessageType type, std::string_view data);

/// Waits for a message. Empty when the peer has gone, and, after logging, for one that is too short, too long or of
/// another version.
std::optional<PipeMessage> RcvTarvMsgFromPipe(msgpipe_record& pipe);

using PipeOutput = std::function<void(std::string_view line)>;

/// Carries out a command. `record` has kMaxPipeMessageData bytes, and goes back to the client as it is left.
/// `sender` is the client's user id as the system knows it, whatever the record claims.
using PipeCommandHandler = std::function<void(std::string& record, uint32_t sender, const PipeOutput& output)>;

/// Opens this process's pipe and serves it from the wait loop. Does nothing under the resource no_ipc_messaging,
/// unless forced. True when the pipe listens.
bool CreateTarvMsgPipe(bool force, PipeCommandHandler handler);

}  // namespace tarv
