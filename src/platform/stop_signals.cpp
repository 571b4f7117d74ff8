/*
 * Offers three ways to react to SIGINT and SIGTERM: note them and wake the wait loop, exit at once
 * with a message, or run a cleanup in the handler. Each setup function stores what its handler
 * needs in an atomic before installing it, since a signal may arrive immediately after. The last
 * setup called decides.
 */
#include "platform/stop_signals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

namespace tarv::platform {
namespace {

std::atomic<int> last_signal;
std::atomic<std::atomic<bool>*> extra_flag;
std::atomic<const Event*> event;  // never freed: a signal may arrive while the process exits

void on_stop_signal(int number) {
    // The handler may interrupt code between a failed call and its look at errno.
    const int saved_errno = errno;
    last_signal = number;
    if (std::atomic<bool>* flag = extra_flag) *flag = true;
    // Comes last, so that whoever wakes finds the signal number already set. The pointer is not
    // null: both functions that install this handler see to that first.
    event.load()->signal();
    errno = saved_errno;
}

std::atomic<int> exit_status;

void exit_on_signal(int number) {
    static_assert(SIGINT == 2 && SIGTERM == 15);
    // The texts are ready-made because formatting functions may not be called in a signal handler.
    const std::string_view text = number == SIGINT ? "Signal 2\n" : "Signal 15\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    ::_exit(exit_status);
}

std::atomic<void (*)()> stop_cleanup;

void clean_up_on_signal(int) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    // Both are ignored before the cleanup starts, so that a second signal cannot break into it.
    for (const int number : {SIGINT, SIGTERM}) ::sigaction(number, &ignore, nullptr);
    stop_cleanup.load()();
}

}  // namespace

void run_on_stop_signals(void (*cleanup)()) {
    stop_cleanup = cleanup;
    struct sigaction action = {};
    action.sa_handler = clean_up_on_signal;
    for (const int number : {SIGINT, SIGTERM}) ::sigaction(number, &action, nullptr);
}

void remove_file_at_once(const char* path) {
    const int saved_errno = errno;
    ::unlink(path);
    errno = saved_errno;
}

void write_error_at_once(std::string_view text) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

void exit_at_once(int status) {
    ::_exit(status);
}

void exit_on_stop_signals(int status) {
    exit_status = status;
    for (const int number : {SIGINT, SIGTERM}) std::signal(number, exit_on_signal);
}

Status catch_stop_signals(std::atomic<bool>* also_set) {
    // A repeated call keeps the event, which others may hold through stop_event(), and only
    // replaces the extra flag.
    if (!event) {
        Result<Event> created = Event::create();
        if (!created) return created.error();
        event = new Event(std::move(*created));
    }
    extra_flag = also_set;

    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM}) {
        if (::sigaction(number, &action, nullptr) < 0) return Error::last();
    }
    return {};
}

Status catch_abort_signal() {
    if (!event) return Error{EINVAL};
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    action.sa_flags = SA_RESTART;
    return Status::of(::sigaction(SIGABRT, &action, nullptr));
}

void ignore_interrupts() {
    std::signal(SIGINT, SIG_IGN);
}

int stop_signal() {
    return last_signal;
}

void clear_stop_request() {
    // Resets the number alone; the extra flag and the event stay as they are.
    last_signal = 0;
}

const Event* stop_event() {
    return event;
}

}  // namespace tarv::platform
