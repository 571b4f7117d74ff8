#include "driver/oracle/timeout_thread.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/oracle/records.h"
#include "env/log/log.h"
#include "platform/wait.h"

namespace tarv::driver {
namespace {

constexpr auto kIdleSleep = std::chrono::milliseconds(1000);
constexpr int32_t kStop = -1;

struct TimeoutThread {
    std::atomic<int32_t> seconds{0};  // > 0 a request to arm, 0 taken, -1 the order to end
    std::atomic<ora_session*> target{nullptr};
    std::atomic<bool> cancel{false};  // a disarm came: what wakes the armed sleep is that, not the arm's late signal
    std::atomic<int64_t> breaks{0};
    std::optional<platform::Event> wake;
    std::thread thread;
};

TimeoutThread& state() {
    static TimeoutThread instance;
    return instance;
}

/// Sleeps until the wake-up event or the time-out; true when the event ended it. The event is cleared.
bool sleep_alertably(std::chrono::microseconds duration) {
    const platform::Event& wake = *state().wake;
    const bool woken = platform::wait_readable(wake.descriptor(), duration);
    if (woken) wake.reset();
    return woken;
}

enum class ArmedEnd { kExpired, kCancelled, kStopped };

/// Sleeps the seconds of an armed statement. The arm's own wake-up may come after the idle sleep ended by itself, and
/// then ends this sleep; it only cancels when a disarm or the stop asked for it.
ArmedEnd sleep_armed(int32_t seconds) {
    TimeoutThread& t = state();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !sleep_alertably(left)) return ArmedEnd::kExpired;
        if (t.seconds.load() < 0) return ArmedEnd::kStopped;
        if (t.cancel.exchange(false)) return ArmedEnd::kCancelled;
    }
}

void run() {
    TimeoutThread& t = state();
    dbs_log_trace("\nTimer thread started");
    for (;;) {
        const int32_t word = t.seconds.load();
        dbs_log_trace("\nTimer thread loop %lld", static_cast<long long>(word));
        if (word < 0) break;
        sleep_alertably(kIdleSleep);
        const int32_t request = t.seconds.load();
        if (request <= 0) continue;  // the loop's head leaves on the order to end
        dbs_log_trace("\nTimer set to %d seconds", request);
        // A disarm before this request belongs to a statement that has ended: the request thread disarms only after
        // the acknowledgement.
        t.cancel.store(false);
        t.seconds.store(0);
        t.seconds.notify_all();
        const ArmedEnd end = sleep_armed(request);
        if (end == ArmedEnd::kStopped) break;
        if (end == ArmedEnd::kCancelled) {
            dbs_log_trace("\nTimer cancelled");
            continue;
        }
        dbs_log_trace("\nTimer expired");
        if (ora_session* session = t.target.load()) {
            // Counted before it is sent: the broken call may return, and its caller look, before the break does.
            t.breaks.fetch_add(1);
            ora_interrupt(*session);
        }
    }
    dbs_log_trace("\nTimer thread closed down");
}

}  // namespace

bool ora_timeout_start() {
    TimeoutThread& t = state();
    if (t.thread.joinable()) return true;
    if (!t.wake) {
        platform::Result<platform::Event> event = platform::Event::create();
        if (!event) {
            log_mesg("dbs", 0, "Timeout thread: no event (errno %d)\n", event.error().number);
            return false;
        }
        t.wake = std::move(*event);
    }
    t.seconds.store(0);
    try {
        t.thread = std::thread(run);
    } catch (const std::system_error& failure) {
        log_mesg("dbs", 0, "Timeout thread could not be started: %s\n", failure.what());
        return false;
    }
    return true;
}

bool ora_timeout_running() {
    return state().thread.joinable();
}

bool ora_timeout_arm(ora_session& target, int32_t seconds) {
    TimeoutThread& t = state();
    if (!ora_timeout_start()) return false;
    t.target.store(&target);
    t.seconds.store(seconds);
    t.wake->signal();
    for (int32_t word = t.seconds.load(); word > 0; word = t.seconds.load()) t.seconds.wait(word);
    return true;
}

void ora_timeout_disarm() {
    if (!ora_timeout_running()) return;
    state().cancel.store(true);
    state().wake->signal();
}

void ora_timeout_stop() {
    TimeoutThread& t = state();
    if (!t.thread.joinable()) return;
    t.seconds.store(kStop);
    t.seconds.notify_all();
    t.wake->signal();
    t.thread.join();
    t.thread = {};
    t.target.store(nullptr);
}

int64_t ora_timeout_breaks() {
    return state().breaks.load();
}

int32_t ora_interrupt(ora_session& target) {
    const ora_environment* environment = ora_env_slot().get();
    const int32_t status = environment ? oci_calls.OCIBreak(target.service, environment->error) : oci::OCI_ERROR;
    dbs_log_trace("\nora_interrupt called : ret %d.", status);
    if (status == oci::OCI_SUCCESS) return 0;
    // The request thread owns the pending message; this thread only logs.
    log_mesg("dbs", 0, "Timeout interrupt: Interruption of statement failed : error %d.\n", status);
    return status + kNativeErrorBase;
}

}  // namespace tarv::driver
