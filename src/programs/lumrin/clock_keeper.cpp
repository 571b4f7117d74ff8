#include "programs/lumrin/clock_keeper.h"

#include <condition_variable>
#include <mutex>

#include "env/log/log.h"
#include "ipc/shm_store.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace tarv {
namespace {

using namespace std::chrono_literals;

constexpr const char* kArea = "shm";

ShmClock* find_or_make_clock() {
    const ScopedShmFullHandler not_fatal([] { return 1; });
    if (!shm_slot(ShmSlot::clock)) shm_set_slot(ShmSlot::clock, shm_new<ShmClock>(shm_brk));
    return static_cast<ShmClock*>(shm_slot(ShmSlot::clock));
}

/// Returns the time until the next second.
std::chrono::nanoseconds set_time(ShmClock& clock) {
    const std::chrono::nanoseconds now = platform::wall_time();
    clock.seconds = now / 1s;
    return 1s - now % 1s;
}

void lumrin_timer_thread(std::stop_token stop, ShmClock* clock) {
    (void)platform::raise_thread_priority();  // a plain user may not, and the clock runs all the same
    std::mutex unshared;
    std::condition_variable_any sleeper;
    for (std::unique_lock lock(unshared); !stop.stop_requested();) {
        sleeper.wait_for(lock, stop, set_time(*clock), [] { return false; });
    }
    clock->keeper = 0;
}

}  // namespace

void ClockKeeper::make_area() {
    find_or_make_clock();
}

bool ClockKeeper::ShmTimerStart() {
    ShmClock* clock = find_or_make_clock();
    if (!clock) {
        log_mesg(kArea, 0, "Failed to create shmtimer-area");
        return false;
    }
    set_time(*clock);
    try {
        thread_ = std::jthread(lumrin_timer_thread, clock);
    } catch (const std::system_error&) {
        log_mesg(kArea, 0, "Failed to Create ShmTimer Thread");
        return false;
    }
    clock->keeper = platform::process_id();
    return true;
}

void ClockKeeper::let_go() {
    stop();
    if (auto* clock = static_cast<ShmClock*>(shm_slot(ShmSlot::clock))) clock->keeper = 0;
}

}  // namespace tarv
