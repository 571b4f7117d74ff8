/*
 * Lets programs run user timers, close and read profiles, and change the settings that decide
 * which processes are profiled. A built-in takes its input from the call, looks up the process and
 * its profile state, and hands results back through reference arguments. The lines of a profile's
 * records can be read only once it is closed, since the close builds and sorts their list; user
 * timers can be read before that. Settings belong either to the runtime or to the calling process,
 * which then has a copy of its own.
 */
#include "debug/profiler/profile_builtins.h"

#include "debug/profiler/call_graph.h"
#include "debug/profiler/profile_end.h"
#include "vm/builtin.h"
#include "vm/process/scheduler.h"

namespace tarv::profiler {
namespace {

constexpr size_t kMaxPrinterName = 16;

ProfState* state_of_pid(int32_t pid) {
    const mir_process* const process = find_process(pid);
    return process ? state_of(*process) : nullptr;
}

BuiltinResult bi_times_on(BuiltinCall& call) {
    const std::optional<std::string_view> label = call.has_arg(1) ? std::optional(call.string_arg(1)) : std::nullopt;
    times_on(call.process(), call.long_arg(0), label);
    return call.return_nothing();
}

BuiltinResult bi_times_off(BuiltinCall& call) {
    times_off(call.process(), call.long_arg(0));
    return call.return_nothing();
}

// prof_close is called without its ending argument, so the process keeps its frames and can run
// on. Closing a profile a second time gives 0 again.
BuiltinResult bi_times_close(BuiltinCall& call) {
    mir_process* const process = call.has_arg(0) ? find_process(call.long_arg(0)) : &call.process();
    return call.return_long(process ? prof_close(*process) : -1);
}

void put_times(BuiltinCall& call, int first, const ProfTimes& times) {
    call.put_double(first, times.user.in_seconds());
    call.put_double(first + 1, times.system.in_seconds());
    call.put_double(first + 2, times.run.in_seconds());
}

BuiltinResult bi_times_total(BuiltinCall& call) {
    const int32_t pid = call.long_arg(1);
    mir_process* const process = find_process(pid);
    ProfState* const state = process ? state_of(*process) : nullptr;
    if (!state) return call.return_long(-1);
    // The totals were computed by sum_totals at the close and are only copied out here; those of
    // the user timers are added up anew at each call.
    if (call.long_arg(0) != 0) {
        call.put_long(3, state->n_records);
        call.put_double(4, state->total_utime);
        call.put_double(5, state->total_stime);
        call.put_double(6, state->total_rtime);
    } else {
        ProfTimes sum;
        int32_t count = 0;
        for (const std::unique_ptr<ProfRecord>& timer : state->timers) {
            // An empty slot and a timer without a counted interval are left out of both the count
            // and the sum.
            if (!timer || timer->count == 0) continue;
            ++count;
            add_times(sum, timer->cur_self);
        }
        call.put_long(3, count);
        put_times(call, 4, sum);
    }
    call.put_string(2, process->instances.empty() ? process->program_name : process->instances.front()->name());
    return call.return_long(0);
}

const ProfRecord* nth_line(const ProfState& state, bool records, int32_t line) {
    if (records) {
        if (!state.closed || line < 1 || line > std::ssize(state.items)) return nullptr;
        return state.items[line - 1];
    }
    for (const std::unique_ptr<ProfRecord>& timer : state.timers) {
        if (timer && --line == 0) return timer.get();
    }
    return nullptr;
}

BuiltinResult bi_times_lines(BuiltinCall& call) {
    const bool records = call.long_arg(0) != 0;
    const ProfState* const state = state_of_pid(call.long_arg(1));
    const ProfRecord* const record = state ? nth_line(*state, records, call.long_arg(2)) : nullptr;
    if (!record) return call.return_long(-1);
    if (records) {
        call.put_string(3, record->object_name.empty() ? record->name : record->name + ":" + record->object_name);
    } else {
        // The name of a timer must start with a number, since stoll throws otherwise. Name 7 with
        // object name load gives a blank and then 7 ("load").
        call.put_string(3, formatted("%c%lld (\"%s\")", ' ', static_cast<long long>(std::stoll(record->name)),
                                     record->object_name.c_str()));
    }
    call.put_long(4, static_cast<int32_t>(record->count));
    // For a record with a count of 0 only the name and the count are handed back; arguments 5 to
    // 11 are not written.
    if (record->count != 0) {
        put_times(call, 5, records ? record->tot_self : record->cur_self);
        call.put_long(8, 0);
        call.put_long(9, record->ticks);
        call.put_long(10, record->alloc);
        call.put_long(11, record->free);
    }
    return call.return_long(0);
}

BuiltinResult bi_get_profile_mode(BuiltinCall& call) {
    const int32_t scope = call.long_arg(0);
    if (scope != 1 && scope != 2) return call.return_long(-1);
    const ProcessProfile* const profile = find_profile(call.process());
    // Scope 2 reports only settings that the caller has of its own, set or inherited; the
    // runtime's do not stand in for them, so a program can tell the two cases apart.
    if (scope == 2 && (!profile || !profile->mode)) return call.return_long(-2);
    const ProfMode& mode = scope == 2 ? *profile->mode : prof_mode_global();
    call.put_string(1, mode.profile_all);
    call.put_string(2, mode.prof_client);
    call.put_string(3, mode.prof_dir);
    if (call.argc() >= 5) call.put_long(4, mode.prof_rtime);
    if (call.argc() >= 6) call.put_long(5, mode.prof_non_merged);
    return call.return_long(0);
}

BuiltinResult bi_set_profile_mode(BuiltinCall& call) {
    const int32_t scope = call.long_arg(0);
    ProcessProfile& profile = profile_of(call.process());
    if (scope == 3) {
        profile.mode.reset();
        return call.return_long(0);
    }
    if (scope != 1 && scope != 2) return call.return_long(-1);
    // The first change starts from a copy of the runtime's settings, so arguments left out keep
    // the runtime's values. Later changes to the runtime's settings no longer reach this process.
    if (scope == 2 && !profile.mode) profile.mode = prof_mode_global();
    ProfMode& mode = scope == 2 ? *profile.mode : prof_mode_global();
    std::string* const texts[] = {&mode.profile_all, &mode.prof_client, &mode.prof_dir};
    int32_t* const numbers[] = {&mode.prof_rtime, &mode.prof_non_merged};
    // Argument 0 is the scope, 1 to 3 are texts, and 4 and 5 are numbers, so index 4 lands in
    // numbers[0], prof_rtime. Both arrays must stay in the order of the built-in's signature.
    for (int index = 1; index < call.argc() && index <= 5; ++index) {
        if (index <= 3) {
            *texts[index - 1] = call.string_arg(index);
        } else {
            *numbers[index - 4] = call.long_arg(index);
        }
    }
    return call.return_long(0);
}

BuiltinResult bi_set_profprint(BuiltinCall& call) {
    profile_runtime().printer_object = call.string_arg(0).substr(0, kMaxPrinterName);
    return call.return_nothing();
}

constexpr builtin_entry kProfileBuiltins[] = {
    {"times.on", bi_times_on, "void (long slot, [const string label()])",
     "Starts the profile's user timer of a slot from 0 to 199; a label is kept from its first start."},
    {"times.off", bi_times_off, "void (long slot)", "Stops the user timer of the slot, and counts the interval."},
    {"times.close", bi_times_close, "long ([long process])",
     "Closes the profile of the process, or of the caller: 0, or -1 when there is no such process or profile."},
    {"times.total", bi_times_total,
     "long (long selector, long process, ref string name(), ref long count, ref double utime, ref double stime, "
     "ref double rtime)",
     "The totals of a closed profile (selector not 0), or of its user timers (0): 0, or -1 without a profile."},
    {"times.lines", bi_times_lines,
     "long (long selector, long process, long line, ref string name(), ref long count, ref double utime, "
     "ref double stime, ref double rtime, ref long reserved, ref long ticks, ref long alloc, ref long free)",
     "One record of a closed profile in the order of its report (selector not 0), or one used timer (0), from 1: 0, "
     "or -1 when there is none."},
    {"get.profile.mode", bi_get_profile_mode,
     "long (long scope, ref string profile.all(), ref string prof.client(), ref string prof.dir(), "
     "[ref long prof.rtime, ref long prof.non.merged])",
     "The profile settings of the runtime (scope 1) or of the caller (2): 0; -1 for another scope, -2 when the "
     "caller has none of its own."},
    {"set.profile.mode", bi_set_profile_mode,
     "long (long scope, [const string profile.all(), const string prof.client(), const string prof.dir(), "
     "long prof.rtime, long prof.non.merged])",
     "Sets the profile settings of the runtime (1) or of the caller (2), as far as they are given, or drops the "
     "caller's (3): 0, or -1 for another scope. They apply to processes that start or end afterwards."},
    {"set.profprint", bi_set_profprint, "void (const string object())",
     "Names the object that prints each profile report, of at most 16 characters."},
};

}  // namespace

BuiltinFamily profile_builtins() {
    return {"profile", kProfileBuiltins};
}

}  // namespace tarv::profiler
