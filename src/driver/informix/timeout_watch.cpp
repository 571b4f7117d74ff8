/*
 * Interrupts a runtime call that has run past its deadline, from a background thread. One Watch
 * holds the shared state under one mutex, and its single condition variable announces arming,
 * disarming, a finished interrupt and shutdown. A caller arms before its call and disarms
 * afterwards with the number it was given; the first arming starts the thread.
 */
#include "driver/informix/timeout_watch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/informix/library.h"

namespace tarv::driver {
namespace {

using Clock = std::chrono::steady_clock;

struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t armed = 0;  // the sequence number of the call that is watched; 0 for none
    uint64_t last = 0;
    Clock::time_point due;
    bool interrupting = false;
    bool ending = false;
    std::thread thread;
};

Watch& watch() {
    static Watch instance;
    return instance;
}

/// Interrupts the call in progress, if one is; the answer of the runtime's interrupt, or 0.
int32_t interrupt_call() {
    // The call may have returned by itself between the deadline and this point, and then there is
    // nothing to interrupt.
    if (esql_calls.esql_busy() != esql::kRequestInProgress) return 0;
    const int32_t code = esql_calls.esql_interrupt();
    if (code != 0) {
        dbs_mesg_open("Timeout interrupt");
        dbs_mesg_printf("Interruption of statement failed : error %d.", code < 0 ? -code : code);
        dbs_mesg_flush();
    } else {
        dbs_log_trace("\nSQL interruption done.");
    }
    return code;
}

void run() {
    Watch& w = watch();
    std::unique_lock lock(w.mutex);
    while (!w.ending) {
        if (w.armed == 0) {
            w.changed.wait(lock);
            continue;
        }
        const uint64_t sequence = w.armed;
        // True means that the state changed before the deadline, so the loop looks at it afresh;
        // false means that time ran out.
        if (w.changed.wait_until(lock, w.due, [&] { return w.ending || w.armed != sequence; })) continue;
        // The call is still the one armed: no other can start until the interrupt is done.
        w.interrupting = true;
        // The interrupt runs without the mutex; the interrupting flag holds back arming and
        // disarming meanwhile.
        lock.unlock();
        const int32_t code = interrupt_call();
        dbs_log_trace("\ninf_alarm_signal_handler called : ret %d.", code);
        lock.lock();
        w.interrupting = false;
        if (w.armed == sequence) w.armed = 0;
        w.changed.notify_all();
    }
}

}  // namespace

uint64_t inf_start_timeout(int32_t seconds) {
    Watch& w = watch();
    std::unique_lock lock(w.mutex);
    w.changed.wait(lock, [&] { return !w.interrupting; });
    if (!w.thread.joinable()) w.thread = std::thread(run);
    // Counting starts at 1, which keeps 0 free to mean that nothing is armed.
    w.armed = ++w.last;
    w.due = Clock::now() + std::chrono::seconds(seconds);
    w.changed.notify_all();
    return w.armed;
}

void inf_stop_timeout(uint64_t sequence) {
    Watch& w = watch();
    std::unique_lock lock(w.mutex);
    w.changed.wait(lock, [&] { return !w.interrupting || w.armed != sequence; });
    if (w.armed == sequence) w.armed = 0;
    w.changed.notify_all();
}

void inf_end_timeout_watch() {
    Watch& w = watch();
    {
        const std::scoped_lock lock(w.mutex);
        w.ending = true;
        w.changed.notify_all();
    }
    // Joined outside the lock, since the thread needs the mutex to see the ending flag and leave.
    if (w.thread.joinable()) w.thread.join();
    const std::scoped_lock lock(w.mutex);
    w.ending = false;
    w.armed = 0;
}

}  // namespace tarv::driver
