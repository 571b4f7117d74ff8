#include "ipc/wait.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

#include "env/log/log.h"
#include "env/system/exit_functions.h"
#include "env/system/startup.h"
#include "ipc/connection.h"
#include "ipc/timers.h"
#include "platform/brief_spin.h"
#include "platform/local_socket.h"
#include "platform/stop_signals.h"

namespace tarv {
namespace {

constexpr const char* kArea = "IPC";
constexpr size_t kMaxEntries = 256;
constexpr int64_t kMicrosecondsPerMillisecond = 1000;

enum class Kind { free, stream, read_socket, write_socket, object };

struct Entry {
    Kind kind = Kind::free;
    int descriptor = -1;
    al_stream* stream = nullptr;
    IoCallback callback{};
    IoCheck check{};
    platform::Interest interest = platform::Interest::read;
    const platform::Event* event = nullptr;
    bool piped = false;  // the stream of a pipe connection
};

struct WaitState {
    // Callbacks change the table, so it is walked by index, and a freed entry keeps its place.
    std::vector<Entry> table;
    std::vector<platform::Watch> watches;
    bool select_mode = false;
    const al_stream* last_ready_stream = nullptr;
    std::optional<int> current_object;

    DescriptorSets own_sets;
    DescriptorSets* sets = &own_sets;
    std::function<DescriptorSets&(int64_t)> provide_sets;
    std::function<void(DescriptorSets&)> notify;

    platform::BriefSpin spin;
};

/// Never destroyed: streams that close while the process exits still look themselves up.
WaitState& state() {
    static WaitState& instance = *new WaitState;
    return instance;
}

Entry* find_entry(Kind kind, int descriptor, const al_stream* stream = nullptr) {
    const auto found = std::ranges::find_if(state().table, [&](const Entry& entry) {
        return entry.kind == kind && (stream ? entry.stream == stream : entry.descriptor == descriptor);
    });
    return found == state().table.end() ? nullptr : &*found;
}

bool add_entry(const char* caller, Entry entry, WhenFull when_full = WhenFull::abort) {
    Entry* place = find_entry(entry.kind, entry.descriptor, entry.stream);
    if (!place) place = find_entry(Kind::free, -1);
    if (!place && state().table.size() == kMaxEntries) {
        if (when_full == WhenFull::refuse) {
            log_mesg(kArea, 0, "%s() - IO table overflow", caller);
            return false;
        }
        log_mesg(kArea, 0, "%s() - IO table overflow, abort", caller);
        al_call_registered();
        std::exit(EXIT_FAILURE);
    }
    (place ? *place : state().table.emplace_back()) = std::move(entry);
    return true;
}

void remove_entry(Kind kind, int descriptor, const al_stream* stream = nullptr) {
    if (Entry* entry = find_entry(kind, descriptor, stream)) *entry = {};
}

bool add_socket(Kind kind, int socket, IoCallback callback, WhenFull when_full = WhenFull::abort) {
    if (!IpcSelectEnabled()) {
        log_mesg(kArea, 0, "Invalid to use IpcAddInputFd() without calling EnableSelect()");
        return false;
    }
    return add_entry("IpcAddInputFd", {.kind = kind, .descriptor = socket, .callback = std::move(callback)}, when_full);
}

bool add_object(Entry entry, WhenFull when_full = WhenFull::abort) {
    if (entry.descriptor == -1) return false;
    if (IpcSelectEnabled()) {
        log_mesg(kArea, 0, "Invalid to use IpcAddObject() after calling EnableSelect()");
        return false;
    }
    return add_entry("IpcAddObject", std::move(entry), when_full);
}

void dispatch(size_t index) {
    const IoCallback callback = state().table[index].callback;  // a copy, since it may remove itself
    if (callback) callback();
}

template <class Predicate>
int dispatch_where(Predicate is_ready) {
    int count = 0;
    for (size_t index = 0; index < state().table.size(); ++index) {
        if (!is_ready(state().table[index])) continue;
        ++count;
        dispatch(index);
    }
    return count;
}

/// True when the stream's peer has gone, nothing is left to read, and the connection's loss handling has run.
bool handle_loss(const Entry& entry) {
    ipc_connection& connection = *ipc_connection_of(*entry.stream);
    const bool ends_process = (connection.flags & (kIpcClient | kIpcServer)) && !(connection.flags & kIpcIgnoreLoss);
    if (!ends_process || platform::has_input(entry.descriptor)) return false;
    ipc_connection_lost(connection);
    return true;
}

bool never_connected(const Entry& entry) {
    return entry.stream && entry.descriptor < 0 && !(entry.stream->flags() & kStreamInProcess);
}

/// A socket that ended as its conversation moved to pipes: the entry is watched again, now the pipe's, and nothing
/// has come for it yet.
bool moved_on(const Entry& entry, bool hung_up) {
    return entry.stream && hung_up && ipc_moved_on_at_end(*ipc_connection_of(*entry.stream));
}

void serve(size_t index, bool hung_up) {
    const Entry& entry = state().table[index];
    if (entry.stream && hung_up && handle_loss(entry)) return;
    if (entry.stream) state().last_ready_stream = entry.stream;
    if (entry.event) entry.event->reset();
    dispatch(index);
}

int stop_descriptor() {
    return platform::stop_event() ? platform::stop_event()->descriptor() : -1;
}

/// A stop signal that interrupts the wait's call has signalled the stop's event too: this wait is the one it ends, as
/// one whose watches show the stop. The caller still finds the interrupted call's error number.
void take_interrupting_stop() {
    const int error = errno;
    if (const platform::Event* stop = platform::stop_event()) stop->reset();
    errno = error;
}

/// In display-server mode the host program runs the timers.
bool runs_timers() {
    return al_timer_pending() && !al_standalone_mode1();
}

int64_t until_first_timer(int64_t timeout_us) {
    if (timeout_us == 0 || !runs_timers()) return timeout_us;
    const int64_t next_alarm = al_timer_real_us(al_timer_next_alarm() * kMicrosecondsPerMillisecond);
    return timeout_us < 0 ? next_alarm : std::min(timeout_us, next_alarm);
}

DescriptorSet* set_of(const Entry& entry) {
    if (entry.descriptor < 0) return nullptr;
    return entry.kind == Kind::write_socket ? &state().sets->write : &state().sets->read;
}

/// During a spell that receives a pipe's request itself, the other watches are looked at on every 16th attempt only.
/// A look takes longer than a receive, so a request most often arrived during one and then still had to be received:
/// a call more between its arrival and its receipt. What the others show waits a few microseconds longer.
constexpr int kAttemptsPerLook = 16;

/// A program that serves a pipe, such as a database driver, gets its client's next request soon after its answer.
bool worth_a_spell(int64_t timeout_us) {
    if (timeout_us >= 0 && timeout_us <= platform::BriefSpin::kSpell.count()) return false;
    return std::ranges::any_of(state().table, &Entry::piped);
}

/// The first entry that is watched, when it is the stream of a pipe. Its input may be read during the spell, into
/// the stream's buffer where every look for input sees it: it would have been served first anyway.
std::optional<size_t> first_watched_pipe() {
    const std::vector<Entry>& table = state().table;
    const auto first = std::ranges::find_if(table, [](const Entry& entry) { return entry.descriptor >= 0; });
    if (first == table.end() || !first->piped) return std::nullopt;
    return static_cast<size_t>(first - table.begin());
}

/// The watches as a wait with the time-out leaves them: first for a brief spell without sleeping, where that may pay.
/// During the spell the client's next request is read when it comes, so that the wait and the read are one call.
platform::Result<int> wait_for_watches(std::vector<platform::Watch>& watches, int64_t timeout_us) {
    if (!worth_a_spell(timeout_us)) return platform::wait_for_any(watches, platform::timeout_of(timeout_us));
    const std::optional<size_t> pipe = first_watched_pipe();
    std::optional<platform::Result<int>> early;
    int attempts = 0;
    const bool caught = state().spin.try_for_a_spell([&] {
        // A stop that has been asked for goes first, as it does when the watches show it beside input.
        if (pipe && !platform::stop_requested()) {
            if (state().table[*pipe].stream->fill_now()) {
                watches[*pipe].ready = true;  // a watch for each entry, in the table's order
                early = 1;
                return true;
            }
            if (++attempts % kAttemptsPerLook != 0) return false;
        }
        early = platform::wait_for_any(watches, std::chrono::microseconds(0));
        return !*early || **early > 0;
    });
    if (caught) return *early;
    if (timeout_us > 0) timeout_us = std::max<int64_t>(timeout_us - state().spin.elapsed().count(), 0);
    platform::Result<int> ready = platform::wait_for_any(watches, platform::timeout_of(timeout_us));
    state().spin.waited();
    return ready;
}

}  // namespace

int IpcWaitForInput(int64_t timeout_us) {
    state().last_ready_stream = nullptr;
    state().current_object.reset();
    const int buffered = dispatch_where([](const Entry& entry) { return entry.stream && entry.stream->unread() > 0; });
    if (buffered > 0) return buffered;

    timeout_us = until_first_timer(timeout_us);
    const int result = IpcSelectEnabled() ? IpcSelect(timeout_us) : Wait4MultipleObjects(timeout_us);
    if (runs_timers()) al_timer_expire();
    return result;
}

bool ipc_wait_to_serve() {
    // Read as the wait begins: an alarm that ends it is gone by the time it returns.
    const bool until_a_timer = runs_timers();
    errno = 0;  // what an earlier call left is not this wait's
    const int result = IpcWaitForInput(kWaitForever);
    return result > 0 || errno == EINTR || (result == 0 && until_a_timer);
}

int Wait4MultipleObjects(int64_t timeout_us) {
    const auto started = std::chrono::steady_clock::now();
    const int checked = dispatch_where(
        [](const Entry& entry) { return never_connected(entry) ? !handle_loss(entry) : entry.check && entry.check(); });
    if (checked > 0) return checked;

    std::vector<platform::Watch>& watches = state().watches;
    watches.clear();
    for (const Entry& entry : state().table) watches.push_back({entry.descriptor, entry.interest});
    const bool nothing_to_wait_for = std::ranges::all_of(watches, [](auto& watch) { return watch.descriptor < 0; });
    if (nothing_to_wait_for && timeout_us < 0) return 0;
    watches.push_back({stop_descriptor()});

    if (const auto ready = wait_for_watches(watches, timeout_us); !ready) {
        if (ready.error().number == EINTR) {
            take_interrupting_stop();
            return 0;
        }
        log_mesg(kArea, 0, "WaitForMultipleObjects() failed: error %d", ready.error().number);
        return -1;
    }
    if (watches.back().ready) {
        platform::stop_event()->reset();
        return 0;
    }
    const auto first = std::ranges::find_if(watches, &platform::Watch::ready);
    if (first == watches.end()) return 0;
    const auto index = static_cast<int>(first - watches.begin());
    if (moved_on(state().table[index], first->hung_up)) {
        // No entry was signalled: the wait goes on for what is left of its time.
        const auto waited =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        return Wait4MultipleObjects(timeout_us < 0 ? timeout_us : std::max<int64_t>(timeout_us - waited.count(), 0));
    }
    serve(index, first->hung_up);
    return index + 1;
}

int IpcSelect(int64_t timeout_us) {
    WaitState& wait = state();
    const bool hosted = wait.provide_sets && wait.notify;
    wait.own_sets = {};
    wait.sets = hosted ? &wait.provide_sets(timeout_us) : &wait.own_sets;
    for (const Entry& entry : wait.table) {
        if (DescriptorSet* set = set_of(entry)) set->add(entry.descriptor);
    }
    const int stop = stop_descriptor();
    if (stop >= 0) wait.sets->read.add(stop);

    int count = al_select(*wait.sets, timeout_us);
    wait.sets->read.remove(stop);
    if (count < 0) {
        if (errno == EINTR) {
            take_interrupting_stop();
        } else {
            log_mesg(kArea, 0, "al_select() failed: error %d", errno);
        }
        return -1;
    }
    if (wait.sets->read.is_ready(stop)) {
        platform::stop_event()->reset();
        wait.sets->read.drop_ready(stop);
        --count;
    }
    if (count > 0 && hosted) {
        wait.notify(*wait.sets);
        for (const Entry& entry : wait.table) {
            if (DescriptorSet* set = set_of(entry)) set->remove(entry.descriptor);
        }
    }
    dispatch_where([](const Entry& entry) { return set_of(entry) && set_of(entry)->is_ready(entry.descriptor); });
    return count;
}

bool IpcAddInputStream(al_stream& stream, IoCallback callback, WhenFull when_full) {
    if (!ipc_connection_of(stream)) {
        log_mesg(kArea, 0, "IpcAddInputStream() called for non-ipc stream");
        return false;
    }
    return add_entry("IpcAddInputStream",
                     {.kind = Kind::stream,
                      .descriptor = sfileno(stream),
                      .stream = &stream,
                      .callback = std::move(callback),
                      .piped = (ipc_connection_of(stream)->flags & kIpcPipe) != 0},
                     when_full);
}

void IpcRemoveInputStream(const al_stream& stream) {
    remove_entry(Kind::stream, -1, &stream);
    if (state().last_ready_stream == &stream) state().last_ready_stream = nullptr;
}

bool IpcInputPending(const al_stream& stream) {
    if (stream.unread() > 0) return true;
    if (IpcSelectEnabled()) {
        const bool ready = ipc_fd_is_readable(sfileno(stream));
        state().sets->read.drop_ready(sfileno(stream));
        return ready;
    }
    if (state().last_ready_stream != &stream) return false;
    state().last_ready_stream = nullptr;
    return true;
}

void ipc_set_spare_processor(bool (*spare_processor)()) {
    state().spin = platform::BriefSpin(spare_processor);
}

void ipc_clear_io_table() {
    std::ranges::fill(state().table, Entry{});
}

bool IpcAddObject(int descriptor, IoCallback callback, IoCheck check, platform::Interest interest, WhenFull when_full) {
    return add_object({.kind = Kind::object,
                       .descriptor = descriptor,
                       .callback = std::move(callback),
                       .check = std::move(check),
                       .interest = interest},
                      when_full);
}

void IpcAddObject(const platform::Event& event, IoCallback callback) {
    add_object(
        {.kind = Kind::object, .descriptor = event.descriptor(), .callback = std::move(callback), .event = &event});
}

void ipc_remove_object(int descriptor) {
    remove_entry(Kind::object, descriptor);
}

std::optional<platform::Event> ipc_create_event() {
    if (IpcSelectEnabled()) return std::nullopt;
    platform::Result<platform::Event> event = platform::Event::create();
    if (!event) return std::nullopt;
    return std::move(*event);
}

void ipc_close_event(std::optional<platform::Event>& event) {
    if (event) ipc_remove_object(event->descriptor());
    event.reset();
}

void ipc_set_current_object(int descriptor) {
    state().current_object = descriptor;
}

bool ipc_is_current_object(int descriptor) {
    return state().current_object == descriptor;
}

void EnableSelect() {
    state().select_mode = true;
}

bool IpcSelectEnabled() {
    return state().select_mode;
}

bool IpcAddInputFd(int socket, IoCallback callback, WhenFull when_full) {
    return add_socket(Kind::read_socket, socket, std::move(callback), when_full);
}

bool IpcAddInputHandle(int socket, IoCallback callback, WhenFull when_full) {
    return add_socket(Kind::write_socket, socket, std::move(callback), when_full);
}

void ipc_remove_fd(int socket) {
    remove_entry(Kind::read_socket, socket);
    state().sets->read.remove(socket);
}

void ipc_remove_write_fd(int socket) {
    remove_entry(Kind::write_socket, socket);
    state().sets->write.remove(socket);
}

bool ipc_fd_is_readable(int socket) {
    return state().sets->read.is_ready(socket);
}

bool ipc_fd_is_writable(int socket) {
    return state().sets->write.is_ready(socket);
}

void ipc_set_select_hooks_provider(std::function<DescriptorSets&(int64_t)> provider) {
    state().provide_sets = std::move(provider);
    state().sets = &state().own_sets;
}

void ipc_set_select_hooks_notify(std::function<void(DescriptorSets&)> notify) {
    state().notify = std::move(notify);
}

}  // namespace tarv
