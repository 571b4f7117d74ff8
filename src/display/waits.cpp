#include "display/waits.h"

#include "display/codec.h"
#include "display/dispatch.h"
#include "display/link.h"
#include "ipc/timers.h"
#include "ipc/wait.h"
#include "vm/process/process.h"

namespace tarv {

namespace {

constexpr uint32_t kRequestSent = kDsRequestSent;
constexpr uint32_t kReplyAwaited = kDsWaitDs;

}  // namespace

int32_t ds_await_reply(int32_t pid, mir_process& process, const std::function<void()>& send) {
    bool just_sent = false;
    if (!(process.cpu.flags & kRequestSent)) {
        send();
        DsFlush();
        just_sent = true;
    }
    // A reply cannot have come the moment its request left, unless a synchronisation waited for it; the next wait for
    // input finds it, so no poll is spent on it now.
    const int32_t status = just_sent && ds_reply_status(process) == 0 ? 0 : DsNextReply(pid, 0);
    if (status == 0) {
        process.cpu.flags |= kRequestSent | kReplyAwaited;
        process.end_slice();
        return 0;
    }
    process.cpu.flags &= ~(kRequestSent | kReplyAwaited);
    return status;
}

int32_t ds_wait_reply(int32_t pid) {
    while (true) {
        const int32_t status = DsNextReply(pid, 0);
        if (status != 0) return status;
        // Nothing can come over a link that is gone.
        if (!ds_link().connected || !ds_link().input) return -1;
        const int64_t timeout_us = al_timer_pending() ? al_timer_real_us(al_timer_next_alarm() * 1000) : -1;
        DsWaitInput(timeout_us);
        if (al_timer_pending()) al_timer_expire();
    }
}

}  // namespace tarv
