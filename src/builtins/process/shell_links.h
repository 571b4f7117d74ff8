// The links of run.prog to shell servers: one for this machine and one for each host named in a program name, each
// connected at its first request and kept until the runtime ends. A request that waits is answered later by the
// exit status of its command, which wakes the waiting process or, for an asynchronous request, posts it an event.
// What a server sends back is trusted no further than the requests that are pending on that very link.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "env/streams/stream.h"
#include "vm/process/extension.h"

namespace tarv::builtins {

struct ShellLink {
    std::string host;  // empty for this machine
    bool connected = false;
    StreamPtr input;
    StreamPtr output;
};

/// What a request asks of the shell server.
struct ShellRequest {
    std::string program;
    std::string arguments;
    int32_t process = 0;  // the requesting process, or minus its entry in the event table
    int32_t mode = 0;
    std::array<std::string, 3> extras;  // the files of standard input, output and error
};

/// The shell request that a process waits for.
struct ShellWait final : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    ShellWait() = default;
    ShellWait(const ShellWait&) = delete;
    ShellWait& operator=(const ShellWait&) = delete;
    ~ShellWait() override { wait_on(nullptr); }

    /// Null once the request has its answer.
    void wait_on(const ShellLink* next);

    const ShellLink* link = nullptr;  // while a request waits
    int32_t exit_status = 0;
};

inline constexpr int32_t kEventEntries = 128;

class ShellLinks {
public:
    /// The links of this process.
    static ShellLinks& instance();

    /// The link of a host, made when new; an empty host is this machine.
    ShellLink& link(const std::string& host);
    /// 0 connected, -1 failed.
    int connect(ShellLink& link);
    /// Sends a request and reads replies until it is accepted (0) or refused (-1).
    int request(ShellLink& link, const ShellRequest& request);

    /// The first free entry of the event table for an asynchronous request of `process`, with its sequence number.
    std::optional<int32_t> take_event_entry(int32_t process, const ShellLink& link);
    void free_event_entry(int32_t entry);
    int32_t sequence_of(int32_t entry) const { return events_[entry].sequence; }

    /// Ends every connection.
    void quit();

private:
    struct EventEntry {
        int32_t process = 0;  // 0: free
        int32_t sequence = 0;
        const ShellLink* link = nullptr;
    };

    void read_exit_status(ShellLink& link);
    void serve_input(ShellLink& link);
    void disconnect(ShellLink& link);

    ShellLink local_;
    std::map<std::string, std::unique_ptr<ShellLink>> hosts_;
    std::array<EventEntry, kEventEntries> events_{};
    int32_t sequence_ = 0;
    std::optional<std::string> server_name_;
    bool debug_ = false;
};

/// Ends every shell server connection: for the runtime's exit.
void sh_quit();

}  // namespace tarv::builtins
