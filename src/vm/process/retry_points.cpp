#include "vm/process/retry_points.h"

#include <map>

#include "env/time/clock.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/interpreter/call_frames.h"
#include "vm/ports.h"
#include "vm/settings.h"

namespace tarv {
namespace {

/// What the statement of a point had pushed before the call, such as the variable that is to get its result. Later
/// statements use the same entries and temporary strings for themselves.
class PendingOperands {
public:
    PendingOperands() = default;
    PendingOperands(const mir_interp_state& cpu, int32_t top) : first_(cpu.frames.back().entry_top + 1) {
        for (int32_t index = first_; index <= top; ++index) {
            mir_symbol& symbol = cpu.stack.symbol(index);
            const bool temporary = cpu.stack.is_temporary(index);
            const bool owns_text = temporary && symbol.has(sym::STRING) && symbol.malloc_id == kOnStringStack;
            operands_.push_back({temporary ? nullptr : &symbol, symbol,
                                 owns_text ? std::string(symbol.contents, symbol.length) : std::string()});
        }
    }

    void restore(SymbolStack& stack) const {
        const int32_t top = stack.top();
        stack.set_top(first_ - 1);
        for (const auto& [variable, temporary, text] : operands_) {
            if (variable) {
                stack.push(*variable);
            } else {
                std::ranges::copy(text, (stack.push_temporary() = temporary).contents);
            }
        }
        stack.set_top(top);
    }

private:
    struct Operand {
        mir_symbol* variable;
        mir_symbol temporary;
        std::string text;
    };

    int32_t first_ = 0;
    std::vector<Operand> operands_;
};

struct retry_point {
    ResumePoint position;
    PendingOperands operands;
    int32_t jumps = 0;
    TimeStamp time;  // when it was set or last jumped to; only while locks are traced
};

struct RetryPoints : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kLast;

    std::map<int32_t, retry_point> by_number;
    const retry_point* destination = nullptr;  // of the last jump
};

retry_point* find_point(const mir_process& process, int32_t number) {
    RetryPoints* const points = process.extensions.find<RetryPoints>();
    if (!points) return nullptr;
    const auto found = points->by_number.find(number);
    return found == points->by_number.end() ? nullptr : &found->second;
}

void trace_time_lost(const mir_process& process, retry_point& point) {
    const TimeStamp now = get_hires_time();
    const TimeStamp before = std::exchange(point.time, now);
    const int64_t milliseconds =
        (now.seconds - before.seconds) * 1000 + (now.nanoseconds - before.nanoseconds) / 1000000;
    if (milliseconds < settings().qrv_trace_min_retry) return;
    trace_print("jump retry.point on %d after %.3f sec\n", process.cpu.line, static_cast<double>(milliseconds) / 1000);
}

}  // namespace

BuiltinResult retry_point_set(BuiltinCall& call, int32_t number) {
    mir_process& process = call.process();
    const bool traced = debug_on(dbg::kProcessActions);
    if (process.cpu.take_flag(CPU_RETRY_ARRIVED)) {
        if (traced) trace_print("arrived in retry.point %d\n", process.cpu.line);
        process.extension<RetryPoints>().destination->operands.restore(process.cpu.stack);
        process.signal_mask &= ~kAlarmSignal;
        process.signal_pending &= ~kAlarmSignal;
        return call.return_long(1);
    }
    if (!call.is_reentry()) return call.repeat();

    for (ProcessObserver* observer : ports().observers) observer->retry_point_set(process, number);
    process.extension<RetryPoints>().by_number[number] = {
        .position = call.position(),
        .operands = {process.cpu, call.position().top},
        .time = debug_on(dbg::kLocks) ? get_hires_time() : TimeStamp{}};
    if (traced) trace_print("set retry.point no %d on %d\n", number, process.cpu.line);
    return call.return_long(0);
}

int retry_point_jump(int32_t number) {
    mir_process& process = *current_process();
    retry_point* const point = find_point(process, number);
    if (point) {
        for (ProcessObserver* observer : ports().observers) observer->retry_point_jump(process, number);
    }
    const bool possible = point && is_reachable(process.cpu, point->position);
    if (possible) {
        if (number == kTransactionRetryPoint && debug_on(dbg::kLocks)) trace_time_lost(process, *point);
        ++point->jumps;
        resume_at(process, point->position);
        process.extension<RetryPoints>().destination = point;
        process.cpu.flags |= CPU_RETRY_ARRIVED;
    }
    if (debug_on(dbg::kProcessActions)) {
        trace_print("jump retry.point no %d on %d %s\n", number, process.cpu.line, possible ? "oke" : "failed");
    }
    return possible ? 0 : -1;
}

int32_t retry_point_find(int32_t number) {
    const retry_point* const point = find_point(*current_process(), number);
    if (!point) return kNoRetryPoint;
    return is_reachable(current_cpu(), point->position) ? point->jumps : kRetryPointLeft;
}

void retry_point_clear() {
    if (retry_point* const point = find_point(*current_process(), kTransactionRetryPoint)) point->jumps = 0;
}

}  // namespace tarv
