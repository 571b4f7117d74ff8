// The one place where a program waits: on connections, descriptors, events, timers and the stop signals together.
// Only the main thread registers and waits, and callbacks run on it. A callback may add and remove entries.
// Registering something again replaces its callback; a 257th entry ends the process, unless the caller asked to be
// refused instead.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "ipc/descriptor_sets.h"
#include "platform/wait.h"

namespace tarv {

class al_stream;

using IoCallback = std::function<void()>;
/// Asked before each wait; true makes the entry ready without waiting.
using IoCheck = std::function<bool()>;

inline constexpr int64_t kWaitForever = -1;

/// What a registration does when the table has no room: end the process, or return false.
enum class WhenFull { abort, refuse };

/// Calls the callbacks of what is ready, waiting at most `timeout_us` or until the first timer, and then fires the
/// timers that are due. Positive when something was ready, 0 after a time-out or a stop signal, -1 after an error.
int IpcWaitForInput(int64_t timeout_us);

/// One wait without limit of a program that serves only inside its waits, as a server serves its client. False when
/// its loop is over: the wait served nothing and was neither broken off by a signal nor ended at the first timer,
/// which has run; it had nothing left to wait for, failed, or a stop ended it while no timer was set. errno is then
/// that wait's own. With timers set, a stop's 0 cannot be told from the first timer's, so a caller that can be
/// stopped asks for the stop itself after each wait.
bool ipc_wait_to_serve();

/// The input stream of a connection. Closing the stream removes it.
bool IpcAddInputStream(al_stream& stream, IoCallback callback, WhenFull when_full = WhenFull::abort);
void IpcRemoveInputStream(const al_stream& stream);

/// Whether a registered stream can be read without waiting, as far as the last wait has shown. That finding is used up.
bool IpcInputPending(const al_stream& stream);

/// How the wait of a pipe's server learns whether a processor stands idle, which decides whether it spells before it
/// sleeps; by default, or given null, the system is asked. A test makes the spell run, or never run, whatever the
/// machine's load.
void ipc_set_spare_processor(bool (*spare_processor)());

void ipc_clear_io_table();

// Wait mode, the default: each wait serves the first entry that is ready.

int Wait4MultipleObjects(int64_t timeout_us);

/// Any descriptor; it is ready for as long as the operation of `interest` would not block. -1 is ignored.
bool IpcAddObject(int descriptor, IoCallback callback, IoCheck check = {},
                  platform::Interest interest = platform::Interest::read, WhenFull when_full = WhenFull::abort);
void ipc_remove_object(int descriptor);

/// An event, which another thread may signal. It is reset before its callback runs, and must not move meanwhile.
void IpcAddObject(const platform::Event& event, IoCallback callback);

/// Empty in select mode.
std::optional<platform::Event> ipc_create_event();
inline void ipc_signal_event(const platform::Event& event) {
    event.signal();
}
/// Takes the event out of the table and closes it.
void ipc_close_event(std::optional<platform::Event>& event);

/// A mark that the display's input code sets for the rest of the current IpcWaitForInput and its aftermath.
void ipc_set_current_object(int descriptor);
bool ipc_is_current_object(int descriptor);

// Select mode: sockets only, and each wait serves all that are ready.

/// To be called before anything is registered.
void EnableSelect();
bool IpcSelectEnabled();

int IpcSelect(int64_t timeout_us);

/// A socket that is to be read, and one that is to be written.
bool IpcAddInputFd(int socket, IoCallback callback, WhenFull when_full = WhenFull::abort);
bool IpcAddInputHandle(int socket, IoCallback callback, WhenFull when_full = WhenFull::abort);
void ipc_remove_fd(int socket);
void ipc_remove_write_fd(int socket);

/// What the last wait found.
bool ipc_fd_is_readable(int socket);
bool ipc_fd_is_writable(int socket);

/// A host that has sockets of its own supplies the sets for each wait, and is told when some are ready.
/// Neither hook is used without the other.
void ipc_set_select_hooks_provider(std::function<DescriptorSets&(int64_t timeout_us)> provider);
void ipc_set_select_hooks_notify(std::function<void(DescriptorSets&)> notify);

}  // namespace tarv
