#include "builtins/display/forms/window_colours.h"
#include "builtins/process/common.h"
#include "builtins/process/families.h"
#include "vm/keyword_messages.h"
#include "vm/process/creation.h"
#include "vm/process/groups.h"
#include "vm/process/process_timers.h"
#include "vm/process/retry_points.h"
#include "vm/process/stopping.h"
#include "vm/process/termination.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxExitText = 1023;
constexpr size_t kMaxNumberArgument = 30;
constexpr size_t kMaxZoomField = 17;
constexpr int32_t kMaxNice = 20;
constexpr int32_t kSignalCount = 10;

constexpr int32_t kDoNotWait = 1;  // a mode of wait
constexpr int32_t kZoomToMenu = 1;

enum SignalAction { kSignalDefault = 0, kSignalIgnore = 1, kSignalEnable = 2 };

/// One for each element of a string array.
void append_arguments(std::vector<std::string>& argv, const mir_symbol& value) {
    if (!value.has_all(sym::STRING | sym::ARRAY)) {
        argv.push_back(get_bounded_text(value, value.has(sym::STRING) ? SIZE_MAX : kMaxNumberArgument, kCutSilently));
        return;
    }
    const size_t size = symbol_bytes(value).size();
    for (size_t offset = 0; value.length > 0 && offset + value.length <= size; offset += value.length) {
        mir_symbol element;
        point_at_string(element, value, offset);
        argv.emplace_back(get_text(element));
    }
}

std::vector<std::string> args_to_argv(BuiltinCall& call, int first) {
    std::vector<std::string> argv;
    for (int index = first; index < call.argc(); ++index) append_arguments(argv, call.arg(index));
    return argv;
}

/// The arguments after the name become the child's.
mir_process* start_child(BuiltinCall& call, const std::string& name, StartState state, Quiet quiet,
                         const char* traced_as) {
    std::vector<std::string> argv = args_to_argv(call, 1);
    mir_process* const child = call.failed() ? nullptr : exec_process_ext(name, state, quiet);
    if (!child) return nullptr;
    set_process_argv(*child, std::move(argv));
    if (actions_are_traced()) trace_print(traced_as, name.c_str(), child->pid, call.process().pid);
    return child;
}

BuiltinResult activate_as(BuiltinCall& call, StartState state, const char* traced_as) {
    if (!call.has_arg(0)) return call.return_long(0);
    const mir_process* const child = start_child(call, call.stripped_arg(0), state, Quiet::kNo, traced_as);
    return call.return_long(child ? child->pid : 0);
}

BuiltinResult activate(BuiltinCall& call) {
    return activate_as(call, StartState::kRunning, "activate '%s': %d by %d\n");
}

BuiltinResult act_and_sleep(BuiltinCall& call) {
    return activate_as(call, StartState::kSleeping, "activate and sleep '%s': %d by %d\n");
}

BuiltinResult wait_and_activate(BuiltinCall& call) {
    const std::string names = call.has_arg(0) ? call.stripped_arg(0) : "";
    for (std::string_view rest = names; !rest.empty();) {
        const Quiet quiet = rest.find(';') == rest.npos ? Quiet::kNo : Quiet::kYes;
        const std::string name(take_field(rest, ';'));
        const mir_process* const child =
            start_child(call, name, StartState::kRunning, quiet, "wait and activate '%s' %d by %d\n");
        if (!child) continue;
        mir_process& caller = call.process();
        caller.profile_wait = ProfileWait::kAwaitsChild;
        caller.profile_partner = child->pid;
        profile_wait_begins(caller, ProfileWaitKind::kProcessSleep);
        make_sleeping(call.process());
        call.process().end_slice();
        return call.return_long(child->pid);
    }
    return call.return_long(0);
}

/// The child inherits the zoom values that the caller has for that moment.
mir_process* start_zoom(BuiltinCall& call, const std::string& name) {
    mir_process& caller = call.process();
    const auto zoom_values = [&] { return std::tie(caller.zoom_field, caller.zoom_return, caller.zoom_value); };
    const std::tuple<std::string, std::string, uint8_t> own = zoom_values();
    zoom_values() = std::tuple(call.stripped_arg(2, kMaxZoomField), call.stripped_arg(3, kMaxZoomField),
                               static_cast<uint8_t>(call.long_arg(4)));
    caller.exit_text.reset();
    mir_process* const child = call.failed() ? nullptr : exec_process_ext(name, StartState::kRunning);
    zoom_values() = own;
    return child;
}

BuiltinResult zoom_to(BuiltinCall& call) {
    mir_process& caller = call.process();
    if (call.is_reentry()) {
        if (actions_are_traced()) trace_print("zoom.to returned %d\n", caller.pid);
        profile_wait_ends_with(caller, ProfileWaitKind::kProcessZoom, "3GL zoom", "zoom.to",
                               std::exchange(caller.profile_partner, 0), call.stripped_arg(0));
        return call.return_string(caller.exit_text.value_or(""));
    }
    const std::string name = call.stripped_arg(0);
    if (actions_are_traced()) {
        trace_print("zoom.to %d %s '%s'\n", caller.pid, call.long_arg(1) & kZoomToMenu ? "menu" : "sessie",
                    name.c_str());
    }
    caller.end_slice();
    // The caller's form looks inactive while the child has the display.
    LoadedForm* const form = current_form_if_any(caller);
    if (form) window_color_attrs(caller, *form, 0);
    const mir_process* const child = start_zoom(call, name);
    if (!child) {
        if (form) window_color_attrs(caller, *form, kWindowActive);
        return call.return_string("");
    }
    caller.profile_partner = child->pid;
    profile_wait_begins(caller, ProfileWaitKind::kProcessZoom);
    return sleep_and_repeat(call);
}

BuiltinResult collect_child(BuiltinCall& call) {
    mir_process& caller = call.process();
    caller.cpu.flags &= ~CPU_WAIT_CHILD;
    caller.signal_pending &= ~kChildSignal;
    if (call.is_reentry()) {
        profile_wait_ends_with(caller, ProfileWaitKind::kProcessSleep, "3GL wait", "wait", caller.signal_data);
    }
    call.put_long(0, caller.signal_data);
    return call.return_string(std::exchange(caller.exit_text, std::nullopt).value_or(""));
}

/// With the child signal enabled this waits for the first child that ends, and otherwise for the last.
BuiltinResult wait(BuiltinCall& call) {
    mir_process& caller = call.process();
    if (!call.is_reentry() && (caller.children == 0 || call.long_arg(1) == kDoNotWait)) {
        if (caller.signal_pending & kChildSignal) return collect_child(call);
        call.put_long(0, caller.children == 0 ? -1 : 0);
        return call.return_string("");
    }
    if (caller.children == 0 || (caller.signal_pending & caller.signal_mask & kChildSignal)) return collect_child(call);
    caller.cpu.flags |= CPU_WAIT_CHILD;
    if (!call.is_reentry()) profile_wait_begins(caller, ProfileWaitKind::kProcessSleep);
    return sleep_and_repeat(call);
}

BuiltinResult reactivate(BuiltinCall& call) {
    mir_process* const process = process_arg(call, 0);
    if (process && process->state == ProcessState::kSleep) {
        if (actions_are_traced()) trace_print("reactivate %d by %d\n", process->pid, call.process().pid);
        make_running(*process);
    }
    return call.return_nothing();
}

BuiltinResult sleep(BuiltinCall& call) {
    mir_process* const process = process_arg(call, 0);
    if (process && process->state == ProcessState::kRun) {
        if (actions_are_traced()) trace_print("sleep %d by %d\n", process->pid, call.process().pid);
        process->profile_wait = ProfileWait::kSlept;
        profile_wait_begins(*process, ProfileWaitKind::kProcessSleep);
        make_sleeping(*process);
    }
    call.process().end_slice();
    return call.return_nothing();
}

BuiltinResult suspend(BuiltinCall& call) {
    mir_process& caller = call.process();
    if (!call.is_reentry()) {
        const int32_t milliseconds = call.long_arg(0);
        if (milliseconds == 0) {
            caller.end_slice();
            return call.return_nothing();
        }
        caller.signal_mask |= kAlarmSignal;
        al_timer_create(caller.pid, milliseconds, TimerType::alarm_signal, ds_wake_process);
        profile_wait_begins(caller, ProfileWaitKind::kProcessSleep);
    } else if (caller.signal_pending & kAlarmSignal) {
        caller.signal_mask &= ~kAlarmSignal;
        caller.signal_pending &= ~kAlarmSignal;
        profile_wait_ends(caller, ProfileWaitKind::kProcessSleep, "3GL suspend", "suspend", "suspend");
        return call.return_nothing();
    }
    return sleep_and_repeat(call);
}

BuiltinResult bi_exit(BuiltinCall& call) {
    call.process().exit_text.reset();
    if (call.has_arg(0)) call.process().exit_text = get_bounded_text(call.arg(0), kMaxExitText, kCutSilently);
    process_terminate(call.process(), ExitReason::kKilled);
    return call.return_nothing();
}

BuiltinResult abort(BuiltinCall& call) {
    process_terminate(call.process(), ExitReason::kKilled);
    return call.return_nothing();
}

BuiltinResult kill(BuiltinCall& call) {
    mir_process* const process = process_arg(call, 0);
    if (!process) return call.return_nothing();
    if (actions_are_traced()) {
        process == &call.process() ? trace_print("kill %d\n", process->pid)
                                   : trace_print("kill %d by %d\n", process->pid, call.process().pid);
    }
    process_terminate(*process, ExitReason::kKilled);
    return call.return_nothing();
}

BuiltinResult kill_pgrp(BuiltinCall& call) {
    if (const int32_t group = call.long_arg(0); group != 0) pgrp_signal(group);
    return call.return_nothing();
}

BuiltinResult terminate_vekta(BuiltinCall& call) {
    request_stop(StopCause::kOrdinary);
    return call.return_nothing();
}

BuiltinResult signal(BuiltinCall& call) {
    const int32_t type = call.long_arg(0);
    if (type < 0 || type >= kSignalCount) {
        ds_keyword_message({"mul_fun", "mul_signal"}, "signal type %d unknown\n", type);
        return call.return_nothing();
    }
    const int32_t action = call.arg(1).has(sym::FUNCTION) ? kSignalEnable : call.long_arg(1);
    if (action == kSignalEnable) call.process().signal_mask |= 1U << type;
    if (action == kSignalDefault || action == kSignalIgnore) call.process().signal_mask &= ~(1U << type);
    return call.return_nothing();
}

template <TimerType kType>
BuiltinResult set_timer(BuiltinCall& call) {
    return call.return_long(al_timer_create(call.process().pid, call.long_arg(0), kType, ds_timer_event));
}

BuiltinResult kill_timer(BuiltinCall& call) {
    al_timer_kill(call.long_arg(0));
    return call.return_nothing();
}

BuiltinResult renice(BuiltinCall& call) {
    mir_process* const process = process_arg(call, 0);
    if (!process) return call.return_long(0);
    const int32_t previous = process->nice;
    const int32_t nice = call.long_arg(1);
    if (nice >= -kMaxNice && nice <= kMaxNice) process->nice = static_cast<int16_t>(nice);
    return call.return_long(previous);
}

BuiltinResult set_pgrp(BuiltinCall& call) {
    const int32_t group = call.long_arg(1);
    if (group == 0) ds_keyword_message({"mul_fun", "mul_setpgrp"}, "illegal process group id 0\n");
    mir_process* const process = call.long_arg(0) == 0 ? &call.process() : process_arg(call, 0);
    if (process) set_process_group(*process, group);
    return call.return_long(group);
}

BuiltinResult get_pgrp(BuiltinCall& call) {
    if (call.long_arg(0) == 0) return call.return_long(0);
    const mir_process* const process = process_arg(call, 0);
    return call.return_long(process ? process->group : -1);
}

BuiltinResult argv(BuiltinCall& call) {
    const mir_process& caller = call.process();
    const int32_t number = call.long_arg(0);
    if (number == 0) return call.return_string(caller.program_name);
    return call.return_string(number > 0 && number <= std::ssize(caller.argv) ? caller.argv[number - 1] : "");
}

BuiltinResult argc(BuiltinCall& call) {
    return call.return_long(static_cast<int32_t>(call.process().argv.size()) + 1);
}

BuiltinResult retry_point(BuiltinCall& call) {
    // After a jump the argument is not there until the point has put it back.
    return retry_point_set(call, call.process().cpu.flags & CPU_RETRY_ARRIVED ? 0 : call.long_arg(0));
}

BuiltinResult jump_retry_point(BuiltinCall& call) {
    return retry_point_jump(call.long_arg(0)) == 0 ? call.return_nothing() : call.return_long(-1);
}

BuiltinResult retry_level(BuiltinCall& call) {
    return call.return_long(retry_point_find(call.long_arg(0)));
}

constexpr builtin_entry kControlBuiltins[] = {
    {"activate", activate, "[long] (...)",
     "activate(name, argument, ...) starts the object as a running child process with the arguments; its process id, 0 "
     "when it could not be started."},
    {"reactivate", reactivate, "void (long process)",
     "Makes a sleeping process run again; other states are left alone."},
    {"act.and.sleep", act_and_sleep, "[long] (...)", "As activate, but the child sleeps until reactivate wakes it."},
    {"sleep", sleep, "void (long process)",
     "Puts a running process (this one too) to sleep; this process's time slice ends."},
    {"wait", wait, "[string] (ref long process, long mode)",
     "wait(process, mode) waits for a child to end and gives its exit text, the child's id going into process; mode 1 "
     "does not wait (process 0 when none has ended), and without children process becomes -1."},
    {"wait.and.activate", wait_and_activate, "[long] (...)",
     "wait.and.activate(names, argument, ...) starts the first of the names (separated by \";\") that can be started, "
     "and sleeps until woken; the child's id, or 0."},
    {"zoom.to$", zoom_to,
     "[string] (const string name(), long mode, const string field(), const string return.field(), long value)",
     "zoom.to$(name, mode, field, return.field, value) runs the object as a child in place of this process, which "
     "waits for its end, and gives the child's exit text."},
    {"suspend", suspend, "void (long milliseconds)",
     "Sleeps for the milliseconds while the other processes run; 0 only ends the time slice."},
    {"exit", bi_exit, "void ([void text])",
     "Ends this process; the text becomes its exit text, which wait and zoom.to$ give the parent."},
    {"abort", abort, "void ()", "Ends this process."},
    {"kill", kill, "void (long process)", "Ends the process; 0 or an unknown id does nothing."},
    {"kill.pgrp", kill_pgrp, "void (long process.group)", "Ends every process of the group."},
    {"terminate.vekta", terminate_vekta, "void ()", "Stops the whole runtime in order."},
    {"signal", signal, "void (long signal.type, void action)",
     "signal(type, action) lets a signal type (0-9) through when the action is a function or 2, and keeps it out for 0 "
     "and 1; another type is reported."},
    {"set.timer", set_timer<TimerType::repeating_timer>, "[long] (long milliseconds)",
     "Starts a timer that signals this process every so many milliseconds; its id."},
    {"set.alarm", set_timer<TimerType::alarm_timer>, "[long] (long milliseconds)",
     "Starts a timer that signals this process once after the milliseconds; its id."},
    {"kill.timer", kill_timer, "void (long timer)", "Stops the timer."},
    {"renice", renice, "[long] (long process, long nice)",
     "Sets the process's priority offset when it is within -20..20; the previous one, 0 for an unknown process."},
    {"set.pgrp", set_pgrp, "[long] (long process, long process.group)",
     "set.pgrp(process, group) moves the process (0: this one) into the process group; the group given. Group 0 is "
     "reported."},
    {"get.pgrp", get_pgrp, "long (long process)", "The process's group, 0 for process 0, -1 for an unknown one."},
    {"argv$", argv, "string (long number)",
     "The argument of this process with the number, 0 its object's name; empty when there is no such argument."},
    {"argc", argc, "long ()", "The number of this process's arguments plus 1."},
    {"retry.point", retry_point, "[long] (long number)",
     "Sets retry point number n: 0 when it was set, 1 when control came back to it by jump.retry.point (or a database "
     "retry)."},
    {"jump.retry.point", jump_retry_point, "[long] (long number)",
     "Goes back to the retry point of the number, where retry.point then returns 1; -1 when that cannot be done."},
    {"retry.level", retry_level, "long (long number)",
     "How often the retry point has been jumped to; -1 when there is no such point, -2 when it is no longer valid."},
};

}  // namespace

BuiltinFamily process_control_builtins() {
    return {"process control", kControlBuiltins};
}

}  // namespace tarv::builtins
