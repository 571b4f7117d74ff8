/*
 * Keeps timers in a list sorted by expiry, on a millisecond clock that can be sped up, and runs
 * their callbacks when `al_timer_expire` is called. A due timer moves from `waiting` to `firing`
 * for the length of its callback, then `Firing` puts it back or drops it. Kills erase waiting
 * timers at once but only flag the firing one, whose callback is still running. The state has no
 * lock, so calls must stay on one thread.
 */
#include "ipc/timers.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <optional>

#include "env/settings/variables.h"
#include "env/users/user_record.h"
#include "platform/clock.h"
#include "util/process_state.h"

namespace tarv {
namespace {

constexpr uint32_t kTraceTimers = 0x80;
constexpr int32_t kIdBeforeFirst = 10;

struct Timers {
    std::list<al_timer> waiting;  // by expiry
    std::list<al_timer> firing;   // the one whose callback runs, which keeps it alive should it be killed
    bool firing_killed = false;
    std::optional<std::chrono::nanoseconds> base;
    int32_t last_id = kIdBeforeFirst;
};

/// The timers of the runtime of one environment: pointing the process at another drops them, and counts ids anew.
Timers& timers() {
    static Timers& instance = forgettable(*new Timers);
    return instance;
}

bool tracing() {
    return user_record().debug_level & kTraceTimers;
}

void trace(const al_timer& timer, const char* event) {
    // Indexed by the enum's values, which start at 1; the empty first name fills index 0.
    constexpr const char* kTypeNames[] = {"", "Repeating Timer", "Alarm Timer", "Repeating Signal", "Alarm Signal"};
    if (!tracing()) return;
    std::fprintf(stderr, "Timer %d: %s (type: %s, interval: %d, process %d)\n", timer.id, event,
                 kTypeNames[static_cast<int>(timer.type)], timer.interval, timer.process);
}

bool repeats(const al_timer& timer) {
    return timer.type == TimerType::repeating_timer || timer.type == TimerType::repeating_signal;
}

bool is_signal(const al_timer& timer) {
    return timer.type == TimerType::repeating_signal || timer.type == TimerType::alarm_signal;
}

std::list<al_timer>::iterator place_for(int64_t expiry) {
    // The strict comparison places a timer behind those with the same expiry, which keeps the
    // order of creation.
    return std::ranges::find_if(timers().waiting, [&](const al_timer& other) { return other.expiry > expiry; });
}

void kill_where(const std::function<bool(const al_timer&)>& matches) {
    Timers& state = timers();
    if (!state.firing.empty() && matches(state.firing.front())) state.firing_killed = true;
    state.waiting.remove_if([&](const al_timer& timer) {
        const bool killed = matches(timer);
        if (killed) trace(timer, "killed");
        return killed;
    });
}

/// Takes the first timer out of the list for its callback, and afterwards puts it back or drops it.
class Firing {
public:
    Firing(Timers& state, int64_t now) : state_(state), now_(now) {
        // Splicing moves the list node without copying, so the timer keeps its address and the
        // reference given to the callback stays valid even if the callback changes `waiting`.
        state.firing.splice(state.firing.end(), state.waiting, state.waiting.begin());
        state.firing_killed = false;
    }
    Firing(const Firing&) = delete;

    ~Firing() {
        al_timer& fired = state_.firing.front();
        if (repeats(fired) && !state_.firing_killed) {
            // Counts from the due time, not from now, so late repeats are caught up: due at 1000
            // with interval 100 and served at 1250, it fires for 1000, 1100 and 1200, then waits
            // for 1300. Without a positive interval it moves to just past `now_`, or the loop in
            // `al_timer_expire` would never end.
            fired.expiry = fired.interval > 0 ? fired.expiry + fired.interval : now_ + 1;
            state_.waiting.splice(place_for(fired.expiry), state_.firing);
        } else {
            trace(fired, "killed");
            state_.firing.clear();
        }
    }

    const al_timer& timer() const { return state_.firing.front(); }

private:
    Timers& state_;
    int64_t now_;
};

}  // namespace

void al_timer_init() {
    if (!timers().base) timers().base = platform::monotonic_time();
}

void al_timer_destroy_all() {
    Timers& state = timers();
    state.waiting.clear();
    // A timer whose callback is running stays in `firing` until that callback returns; the flag
    // makes `Firing` drop it then. `last_id` is kept, so ids go on counting.
    state.firing_killed = true;
    state.base.reset();
}

int64_t al_timer_now() {
    al_timer_init();
    // Multiplying before dividing keeps the fractions: 1.5 ms at speed 10 gives 15, not 10.
    return (platform::monotonic_time() - *timers().base) * al_timer_speed() / std::chrono::milliseconds(1);
}

int64_t al_timer_speed() {
    static std::optional<int64_t>& speed = forgettable(*new std::optional<int64_t>);
    if (!speed) {
        const std::optional<std::string> setting = al_getenv("TARV_TIMER_SPEED");
        // Text that is no number parses as 0, and like a negative value is raised to 1. The result
        // is remembered, so later changes of the variable go unnoticed.
        speed = std::max<int64_t>(setting ? std::strtoll(setting->c_str(), nullptr, 10) : 1, 1);
    }
    return *speed;
}

int64_t al_timer_real_us(int64_t microseconds) {
    return microseconds < 0 ? microseconds : microseconds / al_timer_speed();
}

int64_t al_timer_lead_seconds() {
    al_timer_init();
    // At speed 10, after 20 real seconds, the lead is 180; at speed 1 it is 0.
    return (platform::monotonic_time() - *timers().base) * (al_timer_speed() - 1) / std::chrono::seconds(1);
}

int32_t al_timer_create(int32_t process, int32_t interval_ms, TimerType type, TimerCallback callback) {
    Timers& state = timers();
    const int64_t expiry = al_timer_now() + interval_ms;
    const auto timer = state.waiting.insert(place_for(expiry),
                                            {process, ++state.last_id, interval_ms, expiry, type, std::move(callback)});
    trace(*timer, "created");
    return timer->id;
}

void al_timer_kill(int32_t id) {
    kill_where([&](const al_timer& timer) { return timer.id == id; });
}

void al_timer_kill_process(int32_t process) {
    kill_where([&](const al_timer& timer) { return timer.process == process; });
}

void al_timer_kill_match(int32_t process) {
    kill_where([&](const al_timer& timer) { return timer.process == process && is_signal(timer); });
}

void al_timer_expire() {
    if (!al_timer_pending()) return;
    Timers& state = timers();
    // Read once for the whole pass: what falls due while callbacks run is left for the next call.
    const int64_t now = al_timer_now();
    while (!state.waiting.empty() && state.waiting.front().expiry <= now) {
        const Firing firing(state, now);
        const al_timer& timer = firing.timer();
        trace(timer, "expired, handle it");
        // `continue` still runs the destructor of `firing`, so a timer without a callback is
        // rescheduled or dropped like the others.
        if (!timer.callback) continue;
        trace(timer, "executing callback");
        timer.callback(timer);
    }
}

int64_t al_timer_next_alarm() {
    if (timers().waiting.empty()) return 0;
    const int64_t left = al_timer_first_expiry() - al_timer_now();
    if (tracing()) std::fprintf(stderr, "alarm_time - current_time %" PRId64 "\n", left);
    // An overdue timer gives a negative difference, which a wait would take for no limit.
    return std::max<int64_t>(left, 0);
}

bool al_timer_pending() {
    return !timers().waiting.empty() && timers().firing.empty();
}

int64_t al_timer_first_expiry() {
    return timers().waiting.empty() ? 0 : timers().waiting.front().expiry;
}

size_t al_timer_count() {
    return timers().waiting.size() + timers().firing.size();
}

}  // namespace tarv
