/*
 * Drives the transfers of all processes through one libcurl multi handle while the processes
 * sleep. mircurl_process_add_handle adds a process's handle and starts it; libcurl names its
 * sockets and time-outs through callbacks, which enter them in the wait table and the timers. A
 * ready socket or an expired timer calls back into libcurl, and mircurl_check_running then
 * collects finished transfers, stores each result in its process and wakes it. The shared state is
 * one static object, so timers and callbacks can keep references to it.
 */
#include "builtins/http/curl_multi.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "builtins/http/curl_process.h"
#include "ipc/timers.h"
#include "ipc/wait.h"
#include "net/http_client.h"
#include "platform/wait.h"
#include "vm/machine.h"
#include "vm/process/scheduler.h"

namespace tarv::builtins {
namespace {

// In milliseconds; both the period of the recurring timer and the alarm used when libcurl names no
// time-out.
constexpr int32_t kSafetyInterval = 5000;
/// The memory kind of socket descriptors in the pool "curl".
constexpr int kMircurlSocket = 10;
/// What a transfer ends with when the wait table has no room for its socket.
constexpr CURLcode kRefusedSocket = CURLE_ABORTED_BY_CALLBACK;

// alarm and repeating hold timer ids, -1 for none. Calls that drive libcurl update running, and
// mircurl_check_running decides by it.
struct mircurl_multi {
    CURLM* multi = nullptr;
    int running = 0;
    int last_running = 0;
    int32_t alarm = -1;
    int32_t repeating = -1;
    /// Transfers whose socket the wait table refused; ended outside libcurl's callbacks.
    std::vector<CURL*> refused;
};

// libcurl keeps this descriptor through multi_assign and passes it back to mircurl_sock_cb, which
// frees it on CURL_POLL_REMOVE. action is what the wait table was last asked for successfully,
// CURL_POLL_NONE after a refusal.
struct mircurl_socket {
    mircurl_multi* multi;
    curl_socket_t socket;
    int action;
    CURL* easy;
    int32_t owner;
};

mircurl_multi& multi_state() {
    static mircurl_multi state;
    return state;
}

int32_t timer_owner() {
    return machine().root ? machine().root->pid : 0;
}

const char* action_name(int action) {
    static constexpr std::array<const char*, 5> kNames = {"CURL_POLL_NONE", "CURL_POLL_IN", "CURL_POLL_OUT",
                                                          "CURL_POLL_INOUT", "CURL_POLL_REMOVE"};
    return action >= 0 && action < 5 ? kNames[action] : "Unknown CURL_POLL action";
}

void mircurl_check_running(mircurl_multi& state);

void socket_all(mircurl_multi& state, const char* routine) {
    const CURLMcode code = commcurl_multi_socket_all(state.multi, &state.running);
    curl_trace(0, routine, "multi_socket_all returns '%s' still running: %d", curl_library().multi_strerror(code),
               state.running);
}

void socket_action(mircurl_multi& state, curl_socket_t socket, const char* routine) {
    // The event mask 0 lets libcurl find out itself what the socket is ready for, so read and
    // write handlers share this call.
    const CURLMcode code = commcurl_multi_socket_action(state.multi, socket, 0, &state.running);
    curl_trace(0, routine, "curl_multi_socket() returns '%s' running %d", curl_library().multi_strerror(code),
               state.running);
}

// Without an owner, or when its process is no longer found, the result is dropped. status stays 1,
// by which the next mircurl_process_add_handle knows to remove the easy handle from the multi
// handle.
void mircurl_wakeup_process_when_curl_done(CURL* easy, CURLcode code) {
    commcurl_private* record = commcurl_private_of(easy);
    const int32_t owner = record ? record->owner : 0;
    curl_trace(owner, "mircurl_wakeup_process_when_curl_done", "easy %p curlcode '%s'", easy,
               curl_library().easy_strerror(code));
    mir_process* process = owner ? find_process(owner) : nullptr;
    if (!process) return;
    CurlProcess& state = process->extension<CurlProcess>();
    state.status = 1;
    state.result = code;
    state.done = true;
    // The result is stored before the process can run. A transfer that ends inside
    // mircurl_process_add_handle finds its process awake; perform then sees done and never sleeps.
    if (process->state == ProcessState::kSleep) make_running(*process);
    curl_trace(owner, "mircurl_wakeup_process_when_curl_done", "remove easy %p", easy);
}

void trace_post_process(PostPerformStep step) {
    curl_trace(0, "mircurl_info_read", "post process %p()", reinterpret_cast<void*>(step));
}

void mircurl_finish(CURL* easy, CURLcode code) {
    curl_trace(0, "mircurl_info_read", "post process for easy %p code '%s'", easy, curl_library().easy_strerror(code));
    // Steps such as parsing a CAS answer come first, so that the woken process finds their
    // results.
    commcurl_run_post_perform(easy, code, trace_post_process);
    mircurl_wakeup_process_when_curl_done(easy, code);
}

/// A refused socket fails its own transfer; the others go on.
void mircurl_end_refused(mircurl_multi& state) {
    while (!state.refused.empty()) {
        CURL* easy = state.refused.back();
        // Taken off the list first, since removing the handle can run mircurl_sock_cb, which works
        // on the same list.
        state.refused.pop_back();
        curl_library().multi_remove_handle(state.multi, easy);
        mircurl_finish(easy, kRefusedSocket);
    }
}

void mircurl_info_read(mircurl_multi& state) {
    // Refused transfers go first: removing a handle also discards its pending message, so the loop
    // below does not finish it a second time.
    mircurl_end_refused(state);
    int left = 0;
    while (CURLMsg* message = curl_library().multi_info_read(state.multi, &left)) {
        if (message->msg != CURLMSG_DONE || !message->easy_handle) continue;
        CURL* easy = message->easy_handle;
        mircurl_finish(easy, message->data.result);
    }
}

void mircurl_recurring_timer(mircurl_multi& state) {
    curl_trace(0, "mircurl_recurring_timer", "mircurl_recurring_timer_cb start");
    const CURLMcode code = commcurl_multi_perform(state.multi, &state.running);
    curl_trace(0, "mircurl_recurring_timer: returns", "curl_multi_preform returns'%s'",
               curl_library().multi_strerror(code));
    mircurl_check_running(state);
    curl_trace(0, "mircurl_recurring_timer", "mircurl_recurring_timer_cb end  ");
}

// Call it after libcurl has updated running. From 0 to 2 transfers creates the recurring timer,
// from 2 to 1 keeps it, since its id is no longer -1, and from 1 to 0 kills it.
void mircurl_check_running(mircurl_multi& state) {
    mircurl_info_read(state);
    state.last_running = state.running;
    if (state.running == 0) {
        if (state.repeating != -1) al_timer_kill(state.repeating);
        state.repeating = -1;
    } else if (state.repeating == -1) {
        state.repeating = al_timer_create(timer_owner(), kSafetyInterval, TimerType::repeating_timer,
                                          [&state](const al_timer&) { mircurl_recurring_timer(state); });
    }
}

void mircurl_fd_callback(mircurl_socket& socket, const char* routine) {
    curl_trace(socket.owner, routine, "socket %d sockp %p", socket.socket, static_cast<void*>(&socket));
    // Taken before socket_action, in which libcurl can call mircurl_sock_cb with CURL_POLL_REMOVE
    // and so free this descriptor; nothing may read the descriptor after that call.
    mircurl_multi& state = *socket.multi;
    socket_action(state, socket.socket, routine);
    mircurl_check_running(state);
}

bool is_writable(int socket) {
    platform::Watch watch{socket, platform::Interest::write};
    auto ready = platform::wait_for_any({&watch, 1}, std::chrono::microseconds(0));
    return ready && *ready > 0;
}

void withdraw(int socket) {
    if (IpcSelectEnabled()) {
        ipc_remove_fd(socket);
        ipc_remove_write_fd(socket);
    } else {
        ipc_remove_object(socket);
    }
}

/// The socket layer calls the descriptor's handlers when libcurl's socket is ready for what it asked. False when the
/// wait table has no room.
bool register_socket(mircurl_socket& descriptor, int action) {
    const int socket = descriptor.socket;
    auto on_in = [&descriptor] { mircurl_fd_callback(descriptor, "mircurl_fd_callback_FDIN"); };
    auto on_out = [&descriptor] { mircurl_fd_callback(descriptor, "mircurl_fd_callback_FDOUT"); };
    constexpr WhenFull kRefuse = WhenFull::refuse;
    if (IpcSelectEnabled()) {
        // The action is tested as bits: CURL_POLL_INOUT (3) is IN (1) plus OUT (2), so each
        // direction gets its own entry.
        if ((action & CURL_POLL_IN) && !IpcAddInputFd(socket, on_in, kRefuse)) return false;
        return !(action & CURL_POLL_OUT) || IpcAddInputHandle(socket, on_out, kRefuse);
    }
    if (action == CURL_POLL_OUT) return IpcAddObject(socket, on_out, {}, platform::Interest::write, kRefuse);
    // Outside select mode both directions share one entry: it waits for reading, and its extra
    // check reports whether the socket can be written.
    if (action == CURL_POLL_INOUT)
        return IpcAddObject(
            socket, on_in, [socket] { return is_writable(socket); }, platform::Interest::read, kRefuse);
    return IpcAddObject(socket, on_in, {}, platform::Interest::read, kRefuse);
}

mircurl_socket* mircurl_add_sock(mircurl_multi& state, CURL* easy, curl_socket_t socket, int action) {
    void* block = commcurl_calloc(kMircurlSocket, 1, sizeof(mircurl_socket));
    if (!block) return nullptr;
    commcurl_private* record = commcurl_private_of(easy);
    auto* descriptor = new (block) mircurl_socket{&state, socket, CURL_POLL_NONE, easy, record ? record->owner : 0};
    const CURLMcode assigned = curl_library().multi_assign(state.multi, socket, descriptor);
    curl_trace(descriptor->owner, "mircurl_add_sock",
               "added socket %x action %s sockd %p curl_multi_assign returns '%s'", socket, action_name(action),
               static_cast<void*>(descriptor), curl_library().multi_strerror(assigned));
    return descriptor;
}

int mircurl_sock_cb(CURL* easy, curl_socket_t socket, int action, void* multi, void* known) {
    auto& state = *static_cast<mircurl_multi*>(multi);
    auto* descriptor = static_cast<mircurl_socket*>(known);
    const int32_t owner = descriptor ? descriptor->owner : 0;
    curl_trace(owner, "mircurl_sock_cb", "action '%s' on multi %p with easy %p on socket %d socketp %p",
               action_name(action), multi, easy, socket, known);
    // A changed interest replaces the old registration, so IN to OUT withdraws first. A new
    // socket, or one refused before, has nothing to withdraw.
    if (descriptor && descriptor->action != CURL_POLL_NONE && action != CURL_POLL_REMOVE &&
        action != descriptor->action) {
        curl_trace(owner, "mircurl_sock_cb", "change '%s' to '%s' for easy %p for socket %d socketp %p sockPtr %p",
                   action_name(descriptor->action), action_name(action), easy, socket, known, known);
        withdraw(socket);
    }
    switch (action) {
        case CURL_POLL_IN:
        case CURL_POLL_OUT:
        case CURL_POLL_INOUT: {
            if (!descriptor) descriptor = mircurl_add_sock(state, easy, socket, action);
            if (!descriptor || !register_socket(*descriptor, action)) {
                // Listed once even if several of its sockets are refused, so the transfer ends
                // once. The callback still returns 0, because an error would make libcurl abort
                // all transfers of the multi handle.
                if (std::ranges::find(state.refused, easy) == state.refused.end()) state.refused.push_back(easy);
                if (descriptor) descriptor->action = CURL_POLL_NONE;
                return 0;
            }
            descriptor->action = action;
            return 0;
        }
        case CURL_POLL_REMOVE:
            // The registration goes first because its handlers hold a reference to the descriptor
            // freed below.
            withdraw(socket);
            curl_trace(owner, "mircurl_rem_sock", "removed socket %d sockd %p", socket, known);
            if (descriptor) curl_library().multi_assign(state.multi, socket, nullptr);
            commcurl_free(descriptor);
            return 0;
        default:
            if (descriptor) descriptor->action = action;
            return 0;
    }
}

void mircurl_timer_cb(mircurl_multi& state) {
    curl_trace(0, "mircurl_timer_cb", "timer expired");
    // Cleared before libcurl runs: the call below can arm a new alarm through
    // mircurl_multi_timer_cb, and clearing afterwards would lose its id.
    state.alarm = -1;
    const CURLMcode code = commcurl_multi_socket_action(state.multi, CURL_SOCKET_TIMEOUT, 0, &state.running);
    curl_trace(0, "mircurl_timer_cb", "curl_multi_socket() returns '%s' still running: %d",
               curl_library().multi_strerror(code), state.running);
    mircurl_check_running(state);
}

int mircurl_multi_timer_cb(CURLM* multi, long timeout_ms, void* data) {
    auto& state = *static_cast<mircurl_multi*>(data);
    curl_trace(0, "mircurl_multi_timer_cb", "multi %p timeout %ld", multi, timeout_ms);
    const char* word = "set";
    // A multi handle has one time-out, so a new value replaces the pending alarm. Even a time-out
    // of 0 goes through the timer, as libcurl must not be driven from inside its own callback.
    if (state.alarm != -1) {
        al_timer_kill(state.alarm);
        word = "update";
    }
    // libcurl's -1, no time-out, still arms an alarm on purpose: the safety interval keeps its transfers driven.
    const auto interval = static_cast<int32_t>(timeout_ms < 0 ? kSafetyInterval : timeout_ms);
    state.alarm = al_timer_create(timer_owner(), interval, TimerType::alarm_timer,
                                  [&state](const al_timer&) { mircurl_timer_cb(state); });
    curl_trace(0, "mircurl_multi_timer_cb", "%s timer timer %d", word, state.alarm);
    return 0;
}

}  // namespace

// Creates the multi handle on first use; after a failure the next call tries again.
CURLM* GetCURLmulti() {
    mircurl_multi& state = multi_state();
    if (state.multi) return state.multi;
    state.multi = curl_library().multi_init();
    if (!state.multi) return nullptr;
    state.running = state.last_running = 0;
    state.repeating = -1;
    curl_library().multi_setopt(state.multi, CURLMOPT_SOCKETFUNCTION, mircurl_sock_cb);
    curl_library().multi_setopt(state.multi, CURLMOPT_SOCKETDATA, &state);
    curl_library().multi_setopt(state.multi, CURLMOPT_TIMERFUNCTION, mircurl_multi_timer_cb);
    curl_library().multi_setopt(state.multi, CURLMOPT_TIMERDATA, &state);
    state.alarm = -1;
    // The callbacks must be installed and alarm reset by now, as this first drive may already arm
    // a timer.
    socket_all(state, "GetCURLmulti");
    return state.multi;
}

CURLM* mircurl_multi_handle() {
    return multi_state().multi;
}

void mircurl_multi_cleanup() {
    mircurl_multi& state = multi_state();
    CURLM* const multi = state.multi;
    // libcurl reports the sockets and the timer that it gives up through the callbacks, which still find the state
    if (multi) curl_library().multi_cleanup(multi);
    state.multi = nullptr;
    state.refused.clear();
    commcurl_shutdown(nullptr);
}

bool mircurl_recurring_timer_runs() {
    return multi_state().repeating != -1;
}

// Each return is 0; the outcome is in the process's CurlProcess, where a failed start shows as
// done with CURLE_FAILED_INIT.
int mircurl_process_add_handle(mir_process& process) {
    mircurl_multi& state = multi_state();
    CurlProcess& transfer = process.extension<CurlProcess>();
    // The handle of an earlier transfer, finished or not, may still be in the multi handle, and
    // libcurl refuses to add it twice.
    if (transfer.status == 1 && transfer.handle) {
        curl_library().multi_remove_handle(state.multi, transfer.handle);
        curl_trace(process.pid, "mircurl_process_add_handle", "remove easy %p", transfer.handle);
    }
    CURL* handle = mircurl_process_handle(process);
    if (!handle) {
        transfer.result = CURLE_FAILED_INIT;
        transfer.done = true;
        return 0;
    }
    const CURLMcode added = curl_library().multi_add_handle(state.multi, handle);
    curl_trace(process.pid, "mircurl_process_add_handle", "add easy %p returns '%s'", handle,
               curl_library().multi_strerror(added));
    curl_trace(process.pid, "mircurl_update_proc_status", "called from %s() change for %p from %d to %d",
               "mircurl_process_add_handle", static_cast<void*>(&process), transfer.status, 1);
    transfer.status = 1;
    // Reset before socket_all, since the transfer can end within that call and set done, which
    // must not be overwritten.
    transfer.done = false;
    if (added != CURLM_OK) {
        transfer.result = CURLE_FAILED_INIT;
        transfer.done = true;
        return 0;
    }
    socket_all(state, "mircurl_process_add_handle");
    mircurl_check_running(state);
    curl_trace(process.pid, "mircurl_process_add_handle", "wants to return: rc='%s'",
               curl_library().easy_strerror(transfer.result));
    return 0;
}

}  // namespace tarv::builtins
