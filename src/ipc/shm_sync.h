#pragma once

#include <optional>

#include "ipc/shm_layout.h"
#include "platform/shared_mutex.h"
#include "platform/shared_semaphore.h"

namespace tarv {

/// The allocation mutex of an environment, and the channel that carries one command at a time to its server.
/// The death of any process, at any point, leaves both usable. Failures are logged.
class ShmSync {
public:
    /// For the server; fails while there is another.
    static std::optional<ShmSync> create();
    /// For everybody else; fails while there is no server.
    static std::optional<ShmSync> open();

    static bool server_running();
    bool is_server() const { return channel_.has_value(); }

    /// Both return 0 or -1.
    int lock();
    int unlock();

    /// Waits until the previous command has been taken. Returns 0, or -1 when the server is gone or takes none.
    int send(ShmHeader& header, ShmCommand command);

    /// The server's side: readable while a command waits, and the command, if there is one.
    int command_descriptor() const { return channel_->ready.descriptor(); }
    std::optional<ShmCommand> receive(const ShmHeader& header);

    /// For a process that is exiting: it no longer keeps the objects alive.
    void leave();

private:
    /// Both change only under the mutex.
    struct Channel {
        platform::SharedSemaphore slot;   // available while the header's command words are free
        platform::SharedSemaphore ready;  // available while they hold a command
    };

    ShmSync(platform::SharedMutex mutex, std::optional<Channel> channel)
        : mutex_(std::move(mutex)), channel_(std::move(channel)) {}

    bool deliver(ShmHeader& header, ShmCommand command);
    bool try_post(Channel& channel, ShmHeader& header, ShmCommand command);

    platform::SharedMutex mutex_;
    std::optional<Channel> channel_;  // a sender opens it for each command, since the server may have been restarted
};

}  // namespace tarv
