/*
 * Keeps a stack of open activations for each profiled process and works out where its time, ticks
 * and memory go. An opening hook charges the current record up to a fresh clock sample and pushes
 * the new record; the matching closing hook charges that record, counts it, pops it and adds its
 * sums to its own totals, to the arc of its call site and to its parent. Arcs sit in one table per
 * process state and are chained by index from a slot for each code position, with index 0 for
 * none. A lookup takes its callee from state.current, so arcs are found after the push and before
 * the pop.
 */
#include "debug/profiler/call_graph.h"

#include "debug/profiler/database_hooks.h"
#include "debug/profiler/html_page.h"
#include "debug/profiler/profile_settings.h"
#include "memory/allocator.h"
#include "object/instruction.h"
#include "platform/process.h"
#include "util/strings.h"
#include "vm/builtin.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/objects/object.h"
#include "vm/process/scheduler.h"

namespace tarv::profiler {
namespace {

// What runs at every call of a profiled function is inlined into the two hooks of a call: they run millions of times a
// second, and their steps are a few instructions each.
bool traces(int32_t level) {
    return trace_level() >= level;
}

// Resets only the sums of one activation. The count, the ticks, the memory figures and the tot_
// times go on growing over the activations.
[[gnu::always_inline]] inline void clear_activation(ProfRecord& record, const ProfSample& sample) {
    record.cur_self = {};
    record.cur_desc = {};
    record.last = sample;
}

// The kind alone is not enough: the top level and the timers also have kind kFunction, but their
// function pointer is not set here.
bool is_function_record(const ProfRecord& record) {
    return record.kind == RecordKind::kFunction && record.function;
}

ProfRecord make_record(RecordKind kind, std::string name, std::string object_name, const oic_instance* owner) {
    ProfRecord record;
    record.kind = kind;
    record.name = std::move(name);
    record.object_name = std::move(object_name);
    record.owner = owner;
    return record;
}

/// A call site: a position in the code of an instance, and its slot in the instance's table, which holds the first arc
/// there. None where the instance has no table or the position lies outside it.
struct Site {
    const oic_instance* instance = nullptr;
    uint32_t position = 0;
    // Points into the instance's call_sites, so it holds only as long as that vector is not
    // resized. A slot whose value is 0 is a site without arcs so far.
    uint32_t* slot = nullptr;
};

/// Two bytes before the end of the call instruction, which is where the report's walk of the code looks. A call that
/// ends less than two bytes into the code has a position that wraps round beyond the table.
[[gnu::always_inline]] inline Site site_before(const oic_instance* instance, const uint8_t* after_call) {
    if (!instance || !after_call) return {};
    // The subtraction is unsigned, so one comparison with the table size rejects positions on
    // either side of the code. A call that ends at offset 12 gets position 10; one that ends at
    // offset 1 gets a huge number and no slot.
    const uintptr_t position =
        reinterpret_cast<uintptr_t>(after_call) - reinterpret_cast<uintptr_t>(instance->code_start) - 2;
    // The hooks hold const instances, yet a lookup has to write the head of the chain into the
    // slot. Only elements change here, not the size of the table.
    auto& sites = const_cast<std::vector<uint32_t>&>(instance->call_sites);
    if (position >= sites.size()) return {};
    return {instance, static_cast<uint32_t>(position), &sites[position]};
}

/// Where the call that made the frame ends: after a built-in that the function's return runs again, the frame returns
/// to the start of the built-in's call, whose length it keeps.
[[gnu::always_inline]] inline const uint8_t* end_of_call(const CallFrame& frame) {
    return frame.return_pc ? frame.return_pc + frame.resume_len : nullptr;
}

/// Of the call that made a frame.
[[gnu::always_inline]] inline Site calling_site(const mir_process& process, size_t frame) {
    const std::vector<CallFrame>& frames = process.cpu.frames;
    // Frame 0 has no frame below it that could hold the call, so it has no site.
    if (frame < 1 || frame >= frames.size()) return {};
    return site_before(frames[frame - 1].instance, end_of_call(frames[frame]));
}

/// Of the call that made the frame on top.
[[gnu::always_inline]] inline Site calling_site(const mir_process& process) {
    const std::vector<CallFrame>& frames = process.cpu.frames;
    if (frames.size() < 2) return {};
    const CallFrame& top = frames.back();
    // The frame below lies directly before the top one because a vector is contiguous; the size
    // check above makes the step back valid.
    return site_before((&top - 1)->instance, end_of_call(top));
}

/// Of the built-in that is running, or the instruction that has just run.
Site current_site(const mir_process& process) {
    const mir_interp_state& cpu = process.cpu;
    if (cpu.builtin_call && cpu.instance) {
        const uint8_t* const instruction = cpu.builtin_call->instruction();
        const auto position = static_cast<uint32_t>(instruction - cpu.instance->code_start);
        const uint32_t length = object::instruction_length(cpu.instance->object->file.code, position);
        // With a length of 0 the end of the call cannot be worked out from its start, so the
        // position is taken from cpu.pc below.
        if (length > 0) return site_before(cpu.instance, instruction + length);
    }
    return site_before(cpu.instance, cpu.pc);
}

std::string site_object_name(const Site& site) {
    return site.instance ? site.instance->name() : "";
}

// Tells whether an existing arc can be used again. The parent must be the same record, so two
// recursion depths of one caller have separate arcs. Labels are compared only by a key of at most
// kLabelKey characters, so calls whose labels differ later on share an arc.
[[gnu::always_inline]] inline bool arc_matches(const ProfArc& arc, const ProfRecord& parent, const ProfRecord& callee,
                                               std::string_view key) {
    if (arc.parent != &parent) return false;
    // Comes down to the parent's kind not being kFunction. Under a built-in or a special the key
    // alone decides, whichever record is called; function arcs have no label and so match the
    // empty key.
    if (!is_function_record(parent) && parent.kind != RecordKind::kFunction) return arc.key() == key;
    switch (callee.kind) {
        case RecordKind::kFunction: return arc.callee == &callee;
        // The callee is not compared for a built-in: one built-in called with different label keys
        // gets an arc for each key.
        case RecordKind::kBuiltin: return arc.key() == key;
        case RecordKind::kSpecial: return arc.callee == &callee && arc.key() == key;
    }
    return false;
}

// Gives an index, not a pointer, because slots and chains store indices. Index 0 means no arc
// everywhere else, so state.arcs has to hold an entry before the first arc is made here. The
// caller links the new arc into its chain.
uint32_t prof_arc_new(ProfState& state, ProfRecord& parent, ProfRecord& callee, std::string_view label) {
    ProfArc& arc = state.arcs.emplace_back();
    arc.parent = &parent;
    arc.callee = &callee;
    // A function arc keeps an empty label, which find_function_arc tests for when the parent is
    // not a function.
    if (callee.kind != RecordKind::kFunction) arc.label = label;
    return static_cast<uint32_t>(state.arcs.size() - 1);
}

/// prof_find_arc where the first arc of the site is not the one.
[[gnu::noinline]] uint32_t prof_find_arc_in_chain(ProfState& state, ProfRecord& parent, const Site& site,
                                                  uint32_t* slot, std::string_view label) {
    ProfRecord& callee = *state.current;
    const std::string_view key = label.substr(0, kLabelKey);
    const auto traced = [&](const char* format, uint32_t index) {
        if (traces(5)) {
            trace_print(format, prof_display_name(callee, true, false).c_str(), index, site.position,
                        site_object_name(site).c_str(), index);
        }
    };
    // The first call at this site: the new arc is the whole chain, so there is nothing to link.
    if (*slot == 0) {
        *slot = prof_arc_new(state, parent, callee, label);
        traced("Add Arc for %50.50s at arc %5d for pc %5d in %20.20s\n", *slot);
        return *slot;
    }
    uint32_t previous = 0;
    for (uint32_t index = *slot; index != 0; previous = index, index = state.arcs[index].next_at_site) {
        if (!arc_matches(state.arcs[index], parent, callee, key)) continue;
        if (previous == 0) {
            traced("Upd Arc for %50.50s at arc %5d for pc %5d in %20.20s\n", index);
        } else {
            // Moves the match to the head, so that a repeat of the call is found at the first
            // comparison. For the chain 7, 4, 9 and a match at 9, arc 4 ends the chain, 9 points
            // to 7 and the slot holds 9, giving 9, 7, 4. The arc's old successor must be read
            // before the next line overwrites it.
            state.arcs[previous].next_at_site = state.arcs[index].next_at_site;
            state.arcs[index].next_at_site = *slot;
            *slot = index;
            traced("Upl Arc for %50.50s at arc %5d for pc %5d in %20.20s\n", index);
        }
        return index;
    }
    // No arc of the chain fits, so a new one goes in front of the old head. The slot lies in the
    // instance's table and not in state.arcs, so it stays valid when the arc table grows.
    const uint32_t fresh = prof_arc_new(state, parent, callee, label);
    state.arcs[fresh].next_at_site = *slot;
    if (traces(5)) {
        // Prints the old head as well as the new arc, so it has to come before the slot is
        // changed.
        trace_print("Uln Arc for %50.50s at arc %5d for pc %5d in %20.20s new arc %5d\n",
                    prof_display_name(callee, true, false).c_str(), *slot, site.position,
                    site_object_name(site).c_str(), fresh);
    }
    *slot = fresh;
    return fresh;
}

/// The arc from `parent` to the current record at the site; 0 where the site has no table.
[[gnu::always_inline]] inline uint32_t prof_find_arc(ProfState& state, ProfRecord& parent, const Site& site,
                                                     std::string_view label) {
    uint32_t* const slot = site.slot;
    if (!slot) return 0;
    // The arc last taken at a site is the first of its chain, and a site mostly calls the same function again.
    if (*slot != 0 && !traces(5) &&
        arc_matches(state.arcs[*slot], parent, *state.current, label.substr(0, kLabelKey))) {
        return *slot;
    }
    // At trace level 5 this path is taken even when the first arc matches, because only it prints
    // the arc lines.
    return prof_find_arc_in_chain(state, parent, site, slot, label);
}

/// prof_find_arc for the call of a 4GL function, which has no label.
[[gnu::always_inline]] inline void find_function_arc(ProfState& state, ProfRecord& parent, const Site& site) {
    uint32_t* const slot = site.slot;
    // Without a slot the call is still timed. The closing hook then finds no arc either and adds
    // to the records alone.
    if (!slot) return;
    if (*slot != 0 && !traces(5)) {
        const ProfArc& arc = state.arcs[*slot];
        // arc_matches, for a callee that is a function.
        if (arc.parent == &parent &&
            (parent.kind == RecordKind::kFunction ? arc.callee == state.current : arc.label.empty())) {
            return;
        }
    }
    // The empty label gives an empty key, which equals that of the label-less function arcs.
    prof_find_arc_in_chain(state, parent, site, slot, {});
}

/// The first arc of the site that ends in `callee`, counted once more; 0 when there is none.
[[gnu::always_inline]] inline uint32_t count_site_arc(ProfState& state, const Site& site, const ProfRecord& callee) {
    const uint32_t* const slot = site.slot;
    for (uint32_t index = slot ? *slot : 0; index != 0; index = state.arcs[index].next_at_site) {
        // Only the callee is compared. Where several parents reach it from this site, the arc
        // nearest the head is taken, and the lookup has put the one used last in front.
        if (state.arcs[index].callee != &callee) continue;
        ++state.arcs[index].count;
        return index;
    }
    return 0;
}

/// Counts the call of a returning 4GL function on the arc of its call site; 0 when it has none.
[[gnu::always_inline]] inline uint32_t prof_call_arc(ProfState& state, const Site& site, const ProfRecord& record) {
    const uint32_t arc = count_site_arc(state, site, record);
    if (traces(5) && arc) {
        trace_print("Msr Arc for %50.50s at arc %5d for pc %5d in %20.20s count %5u\n",
                    prof_display_name(record, true, false).c_str(), arc, site.position, site_object_name(site).c_str(),
                    state.arcs[arc].count);
    }
    return arc;
}

/// The arc from the parent to a closing special at the place of the wait, found or made and counted; 0 without one.
uint32_t prof_special_arc(ProfState& state, const mir_process& process, ProfRecord& parent, const ProfRecord& special,
                          std::string_view label) {
    // Under a 4GL function the wait is placed at the call that made the top frame; under a
    // built-in or the top level, at the built-in or instruction itself.
    const Site site = is_function_record(parent) ? calling_site(process) : current_site(process);
    if (!site.slot) return 0;
    // The lookup takes state.current as the callee, so the special must still be on the stack. The
    // result is not needed: the arc is now at the head of the chain, where count_site_arc meets it
    // first.
    prof_find_arc(state, parent, site, label);
    const uint32_t arc = count_site_arc(state, site, special);
    if (traces(5) && arc) {
        trace_print("Msr Arc for %20.20s@%20.20s at arc %5d for pc %5d in %20.20s count %5u\n", special.name.c_str(),
                    "special", arc, site.position, site_object_name(site).c_str(), state.arcs[arc].count);
    }
    return arc;
}

// Gives each recursion depth of a function a record of its own, made on first use and found again
// through the table of the depth 0 record. With a single record, a nested call would clear the
// sums of the activation that is still open.
[[gnu::noinline]] ProfRecord& prof_depth_record(ProfState& state, ProfRecord& record, int32_t depth) {
    record.max_depth = std::max(record.max_depth, depth);
    if (std::ssize(record.depth_table) <= depth) {
        // Starts at 10 entries and doubles, but always reaches the depth asked for: depth 10 in a
        // table of 10 grows it to 20, while depth 25 in an empty table gives 26. Entry 0 stays
        // unused, as depth 0 is the record itself.
        const size_t wanted = record.depth_table.size() < 10 ? 10 : record.depth_table.size() * 2;
        record.depth_table.resize(std::max<size_t>(wanted, depth + 1));
    }
    if (ProfRecord* const known = record.depth_table[depth]) {
        known->depth = depth;
        return *known;
    }
    // The table and the stack keep the address of this record, so depth_records must not move its
    // elements when it grows.
    ProfRecord& fresh = state.depth_records.emplace_back(
        make_record(RecordKind::kFunction, record.name, record.object_name, record.owner));
    fresh.function = record.function;
    fresh.depth = depth;
    fresh.is_depth_record = true;
    ++state.n_records;
    record.depth_table[depth] = &fresh;
    return fresh;
}

/// The record below the current one, or the top level.
[[gnu::always_inline]] inline ProfRecord& parent_of_current(ProfState& state) {
    // With one record on the stack its parent is the top level, which is never pushed itself.
    return state.stack.size() >= 2 ? *state.stack[state.stack.size() - 2] : state.top_level;
}

/// Takes the current record off the stack; the one below becomes current, and counts from the sample.
[[gnu::always_inline]] inline ProfRecord& pop_current(ProfState& state, const ProfSample& sample) {
    // Has to be read before the pop, since the parent is found by counting from the end of the
    // stack.
    ProfRecord& parent = parent_of_current(state);
    state.stack.pop_back();
    state.current = state.stack.empty() ? nullptr : state.stack.back();
    // Keeps the callee's time out of the caller's own time. If a callee runs from 130 to 180 ms,
    // the caller was charged up to 130 when it opened and goes on from 180.
    if (state.current) state.current->last = sample;
    return parent;
}

[[gnu::always_inline]] inline ProfSample take_sample(const mir_process& process, const ProfState& state,
                                                     bool at_switch = false) {
    const ClockReading& clocks = read_clocks();
    ProfSample sample;
    sample.utime = clocks.user;
    sample.stime = clocks.system;
    // At a switch the run clock is held at the current record's last value, so that no run time is
    // charged there and the wait is still counted by the next ordinary sample. User and system
    // time are read as usual.
    sample.rtime = at_switch && state.current ? state.current->last.rtime : clocks.run;
    // Without a pool every sample reads -1, so the difference between two samples is 0 and no
    // memory is charged.
    sample.mem = static_cast<int32_t>(state.pool ? mal_pool_in_use(*state.pool) : -1);
    sample.bad = clocks.bad;
    // Subtracted as unsigned numbers, since overflow would be undefined for signed ones and simply
    // wraps here.
    sample.ticks =
        static_cast<int32_t>(static_cast<uint32_t>(process.ticks) - static_cast<uint32_t>(process.cpu.slice));
    return sample;
}

// Adds what passed between record.last and the sample to the record. It does not move record.last:
// whoever calls it must set a new start before the next charge, or the same stretch is added
// twice.
[[gnu::always_inline]] inline void charge(ProfRecord& record, const ProfSample& sample) {
    // One bad end spoils the whole interval, so its ticks and memory are dropped along with its
    // times.
    if (sample.bad || record.last.bad) return;
    // The clocks have a millisecond's grain, so most samples find them where the last one did.
    const ProfSample& last = record.last;
    if (((sample.rtime.bits() ^ last.rtime.bits()) | (sample.utime.bits() ^ last.utime.bits()) |
         (sample.stime.bits() ^ last.stime.bits())) != 0) {
        add_difference(record.cur_self.user, sample.utime, record.last.utime);
        add_difference(record.cur_self.system, sample.stime, record.last.stime);
        add_difference(record.cur_self.run, sample.rtime, record.last.rtime);
    }
    record.ticks += sample.ticks - record.last.ticks;
    // Sees only the net change between two samples. Going from 4000 to 4600 adds 600 to alloc,
    // then falling to 4100 adds 500 to free; memory taken and given back within one interval does
    // not show.
    if (sample.mem >= record.last.mem) {
        record.alloc += sample.mem - record.last.mem;
    } else {
        record.free += record.last.mem - sample.mem;
    }
}

/// Charges the current record, if any, and gives the sample that the next one starts from.
[[gnu::always_inline]] inline ProfSample charge_current(const mir_process& process, ProfState& state) {
    const ProfSample sample = take_sample(process, state);
    if (state.current) charge(*state.current, sample);
    return sample;
}

// Opening clears the sums of the activation, so a record pushed while it is still open lower in
// the stack would lose them. Recursive functions get depth records for that reason.
[[gnu::always_inline]] inline void push_record(ProfState& state, ProfRecord& record, const ProfSample& sample) {
    state.stack.push_back(&record);
    state.current = &record;
    clear_activation(record, sample);
}

const builtin_entry* running_builtin(const mir_process& process) {
    return process.cpu.builtin_call ? &process.cpu.builtin_call->entry() : nullptr;
}

// Finds the record by position: object.builtins, filled from the names in the object file, has to
// have the same order as the object's entries. Gives null for an entry that is not in the list,
// and then no activation is opened.
ProfRecord* builtin_record(ObjectProfile& object, const builtin_entry* entry) {
    if (!entry) return nullptr;
    const std::vector<const builtin_entry*>& builtins = object.instance->object->builtins;
    for (size_t index = 0; index < builtins.size() && index < object.builtins.size(); ++index) {
        if (builtins[index] == entry) return &object.builtins[index];
    }
    return nullptr;
}

}  // namespace

void sum_prof_time(ProfTimes& to, const ProfTimes& from, const char* description) {
    // Kept before the addition, which overwrites it, so that the trace can show the whole sum.
    const double before = to.run.in_seconds();
    add_times(to, from);
    if (traces(5)) {
        trace_print("sum_prof_time rtime %7.3f = %7.3f + %7.3f for %s\n", to.run.in_seconds(), before,
                    from.run.in_seconds(), description);
    }
}

void sum_prof_time(ProfTimes& to, const ProfTimes& from, const char* format, std::string_view name,
                   std::string_view other, std::string_view third) {
    // The description is put together only when it will be printed; otherwise this is a plain
    // addition.
    if (!traces(5)) return add_times(to, from);
    // The copies give %s the terminating zero that a string_view need not have.
    const std::string first(name), second(other), last(third);
    sum_prof_time(to, from, formatted(format, first.c_str(), second.c_str(), last.c_str()).c_str());
}

const char* special_name(int32_t id) {
    // The position in the list is the id, so moving an entry renames a special. If kSpecialCount
    // exceeded the number of strings, the rest would be null pointers, from which prof_object_init
    // would build a std::string.
    static constexpr const char* kNames[kSpecialCount] = {
        "Vekta waiting for UI events",
        "DB Flush operations",
        "3GL DLL Load",
        "3GL Process sleeps",
        "3GL Process zoom",
        "3GL Interprocess communications",
        "3GL run.[tarv.]prog",
        "3GL socket/mail/message queues",
        "3GL Java calls",
        "cURL calls",
        "",
    };
    return id >= 0 && id < kSpecialCount ? kNames[id] : "";
}

ProcessProfile* find_profile(const mir_process& process) {
    return process.extensions.find<ProcessProfile>();
}

ProcessProfile& profile_of(mir_process& process) {
    return process.extension<ProcessProfile>();
}

namespace {

/// The process whose profile a hook found last, and that profile: nearly every hook is for the process of the one
/// before. A profile that goes forgets it.
struct LastProfiled {
    const mir_process* process = nullptr;
    ProfState* state = nullptr;
};
// Initialised at compile time, so the hooks can read it without any start-up order to care about.
constinit LastProfiled last_profiled;

}  // namespace

ProcessProfile::~ProcessProfile() {
    // Without this, a later process at the same address would be given the freed state. The body
    // of a destructor runs before the members are destroyed, so the state can still be compared
    // here.
    if (last_profiled.state == state.get()) last_profiled = {};
}

// Looks up without creating anything and gives null for a process that has no state. Hooks that
// open something call prof_init where one is needed.
ProfState* state_of(const mir_process& process) {
    if (last_profiled.process == &process) [[likely]]
        return last_profiled.state;
    ProcessProfile* const profile = find_profile(process);
    ProfState* const state = profile ? profile->state.get() : nullptr;
    // Only a state that was found is remembered. A remembered null would hide the state that
    // prof_init makes for the same process later.
    if (state) last_profiled = {&process, state};
    return state;
}

// Depths are stored from 0 and shown from 1: a record of depth 2 reads "f [depth 3]". The
// outermost record gets its "[depth 1]" only on request and only if the function has recursed.
std::string prof_display_name(const ProfRecord& record, bool with_object, bool depth_one_mark) {
    std::string name;
    if (record.name.empty()) {
        // A record without a name is shown by its special id, as for the process-wide specials
        // that prof_init makes nameless.
        name = record.special_id == 0 ? " no fun " : formatted("special id %d", record.special_id);
    } else if (record.depth != 0) {
        name = formatted("%s [depth %d]", record.name.c_str(), record.depth + 1);
    } else if (depth_one_mark && record.max_depth != 0) {
        name = formatted("%s [depth %d]", record.name.c_str(), 1);
    } else {
        name = record.name;
    }
    if (with_object && !record.object_name.empty()) name += ":" + record.object_name;
    return name;
}

ProfSample prof_take_sample(const mir_process& process, const ProfState& state, bool at_switch) {
    return take_sample(process, state, at_switch);
}

void prof_charge(ProfRecord& record, const ProfSample& sample) {
    charge(record, sample);
}

// Does the additions of sum_prof_parent with a trace line for each. The two must be changed
// together, or the figures would depend on the trace level.
void sum_prof_parent_traced(ProfRecord* parent, ProfRecord& child, ProfArc* arc) {
    const char* const parent_name = parent ? parent->name.c_str() : "??";
    trace_print("sum_prof_parent: arc %s [depth %d] -> %s [depth %d]\n", child.name.c_str(), child.depth + 1,
                parent_name, parent ? parent->depth + 1 : -1);
    // Each description names the record that is added to last, as the addition reads.
    const std::string& name = child.name;
    if (arc) {
        sum_prof_time(arc->tot_self, child.cur_self, "ARC  tot_self  %s %s from PROF cur_self %s", name, parent_name,
                      name);
        sum_prof_time(arc->tot_desc, child.cur_desc, "ARC  tot_desc  %s %s from PROF cur_desc %s", name, parent_name,
                      name);
    }
    sum_prof_time(child.tot_self, child.cur_self, "PROF tot_self  from PROF cur_self %s", name);
    sum_prof_time(child.tot_desc, child.cur_desc, "PROF tot_desc  from PROF cur_desc %s", name);
    if (!parent) return;
    trace_print("update parent %s [depth %d] desc of  %s [depth %d]\n", parent_name, parent->depth + 1, name.c_str(),
                child.depth + 1);
    sum_prof_time(parent->cur_desc, child.cur_self, "PROF cur_desc %s from PROF cur_self %s", parent->name, name);
    sum_prof_time(parent->cur_desc, child.cur_desc, "PROF cur_desc %s from PROF cur_desc %s", parent->name, name);
}

// Hands on the sums of a closed activation. With 5 ms of its own and 3 ms below it, the child and
// the arc each gain 5 in tot_self and 3 in tot_desc, and the parent gains 8 in cur_desc, which it
// passes on when it closes in turn. The child's cur_ sums stay as they are until its next push
// clears them.
void sum_prof_parent(ProfRecord* parent, ProfRecord& child, ProfArc* arc) {
    if (traces(5)) return sum_prof_parent_traced(parent, child, arc);
    if (child.cur_self.is_zero() && child.cur_desc.is_zero()) return;
    if (arc) {
        add_times(arc->tot_self, child.cur_self);
        add_times(arc->tot_desc, child.cur_desc);
    }
    add_times(child.tot_self, child.cur_self);
    add_times(child.tot_desc, child.cur_desc);
    if (!parent) return;
    add_times(parent->cur_desc, child.cur_self);
    add_times(parent->cur_desc, child.cur_desc);
}

// Can be called by every hook: the state is built once and the existing one is returned after
// that.
ProfState& prof_init(mir_process& process) {
    ProcessProfile& profile = profile_of(process);
    if (profile.state) return *profile.state;
    if (prof_ticks_per_second() == 0) prof_ticks_per_second() = 1000;
    profile.state = std::make_unique<ProfState>();
    ProfState& state = *profile.state;
    // May find no pool; the samples then carry -1 for memory.
    state.pool = mal_find_pool(process.pool.id());
    // Stands in as the parent when nothing else is open. It has no owner and no function, so it
    // does not count as a function record.
    state.top_level =
        make_record(RecordKind::kFunction, "top level " + process.session_name, process.session_name, nullptr);
    state.top_level.count = 1;
    for (int32_t id = 0; id < kSpecialCount; ++id) {
        state.specials[id] = make_record(RecordKind::kSpecial, "", process.session_name, nullptr);
        state.specials[id].special_id = id;
    }
    install_flush_hook();
    return state;
}

// Gives the records of an instance, building them on first use. Tries the object used last, then
// the map, as successive calls tend to stay in one instance.
ObjectProfile& prof_object_init(ProfState& state, mir_process& process, const oic_instance& instance) {
    if (state.last_object && state.last_object->instance == &instance) return *state.last_object;
    if (const auto found = state.by_instance.find(&instance); found != state.by_instance.end()) {
        state.last_object = found->second;
        return *found->second;
    }
    // The map and last_object keep this address, so objects_data must not move its elements when
    // it grows.
    ObjectProfile& object = state.objects_data.emplace_back();
    object.instance = &instance;
    // A DLL's records carry the name of the DLL; those of other objects carry the session name of
    // the process.
    const bool own_names = instance.object->file.header.has(object::object_flag::kDll);
    const std::string owner_name = own_names ? instance.object->name : process.session_name;
    object.header = make_record(RecordKind::kBuiltin, instance.object->name, process.session_name, &instance);
    // All records are added before the object is returned. The stack, the arcs and the depth
    // tables later hold pointers to them, so none of these lists may grow afterwards.
    object.functions.reserve(instance.functions.size());
    for (const FunctionEntry& function : instance.functions) {
        ProfRecord& record =
            object.functions.emplace_back(make_record(RecordKind::kFunction, function.name, owner_name, &instance));
        record.function = &function;
    }
    for (const std::string& name : instance.object->file.builtins) {
        object.builtins.push_back(make_record(RecordKind::kBuiltin, name, owner_name, &instance));
    }
    for (int32_t id = 0; id < kSpecialCount; ++id) {
        ProfRecord& record =
            object.specials.emplace_back(make_record(RecordKind::kSpecial, special_name(id), owner_name, &instance));
        record.special_id = id;
    }
    state.n_records += static_cast<int32_t>(object.functions.size() + object.builtins.size() + object.specials.size());
    state.by_instance.emplace(&instance, &object);
    state.last_object = &object;
    // Until an instance has its table, calls made from its code have no slot and so no arcs. The
    // table needed for a call is the caller's, not the callee's.
    oic_create_call_sites(const_cast<oic_instance&>(instance), true);
    return object;
}

void sys_t_auto_on(mir_process& process, const FunctionEntry& function) {
    ProfState* const known = state_of(process);
    ProfState& state = known ? *known : prof_init(process);
    ObjectProfile& object = state.last_object && state.last_object->instance == function.instance
                                ? *state.last_object
                                : prof_object_init(state, process, *function.instance);
    if (state.closed) return;
    // Kept because the push below replaces state.current, and the arc needs the caller as its
    // parent.
    ProfRecord* const caller = state.current;
    // Taken after the set-up above, so the time for building an instance's records falls to the
    // caller and not to the callee.
    const ProfSample sample = take_sample(process, state);
    if (caller) charge(*caller, sample);
    // Function numbers start at 1, so function 1 is record 0. at() throws for a number outside the
    // list.
    ProfRecord* callee = &object.functions.at(function.number - 1);
    // Calls that are still active mean recursion. With two active, the new one uses the record of
    // depth 2, shown as depth 3.
    if (function.active_calls > 0) [[unlikely]]
        callee = &prof_depth_record(state, *callee, function.active_calls);
    push_record(state, *callee, sample);
    // Comes after the push, as the lookup uses the current record as the callee. The arc is only
    // found or made here; it is counted when the function returns.
    find_function_arc(state, caller ? *caller : state.top_level, calling_site(process));
    if (traces(4)) trace_print("sys_t_auto_on(%d)\n", function.number - 1);
}

namespace {

/// Closes the activation of a 4GL function, the current record, whose call was made at `site`.
[[gnu::always_inline]] inline void close_function(mir_process& process, const Site& site) {
    ProfState* const state = state_of(process);
    if (!state || state->closed) return;
    if (traces(4)) trace_print("sys_t_auto_off()\n");
    // Closes nothing when the stack is empty or a built-in or special is on top, so the stack is
    // not popped for the wrong kind of record.
    if (!state->current || state->current->kind != RecordKind::kFunction) return;
    const ProfSample sample = take_sample(process, *state);
    ProfRecord& record = *state->current;
    // Counted on return, so an activation that is still open is not in the count yet.
    ++record.count;
    charge(record, sample);

    // The arc is looked up by the callee's record, that of the recursion depth just left, which
    // matches what sys_t_auto_on stored.
    const uint32_t arc = prof_call_arc(*state, site, record);
    ProfRecord& parent = pop_current(*state, sample);
    // The clocks have a millisecond's grain, so most activations have no time to add up.
    if (record.cur_self.is_zero() && record.cur_desc.is_zero() && !traces(5)) return;
    sum_prof_parent(&parent, record, arc ? &state->arcs[arc] : nullptr);
}

}  // namespace

// Reads the call site from the top of the frame stack, so it must run while the returning
// function's frame is still there.
void sys_t_auto_off(mir_process& process, const CallFrame& /*frame*/) {
    close_function(process, calling_site(process));
}

// For closing a function whose frame is given by index: the call site is then read from that frame
// and not from the top.
void sys_t_auto_off_frame(mir_process& process, size_t frame) {
    close_function(process, calling_site(process, frame));
}

void sys_b_auto_on(mir_process& process) {
    if (!process.cpu.instance) return;
    ProfState& state = prof_init(process);
    ObjectProfile& object = prof_object_init(state, process, *process.cpu.instance);
    if (state.closed) return;
    if (traces(4)) trace_print("sys_b_auto_on()\n");
    ProfRecord* const record = builtin_record(object, running_builtin(process));
    if (!record) return;
    // One sample both ends the caller's stretch and starts that of the built-in, so no time is
    // lost or counted twice between them.
    const ProfSample sample = charge_current(process, state);
    push_record(state, *record, sample);
}

void sys_b_auto_off(mir_process& process, std::optional<std::string_view> label) {
    ProfState* const state = state_of(process);
    if (!state || state->closed || !state->current || state->current->kind != RecordKind::kBuiltin) return;
    const ProfSample sample = prof_take_sample(process, *state);
    ProfRecord& record = *state->current;
    ++record.count;
    prof_charge(record, sample);
    const std::string text(label ? label->substr(0, 6000) : std::string_view());
    if (traces(4)) trace_print(label ? "sys_b_auto_off(%s)\n" : "sys_b_auto_off()\n", text.c_str());

    // Only read here, not popped: prof_find_arc needs the built-in to be the current record.
    ProfRecord& parent = parent_of_current(*state);
    const Site site = current_site(process);
    uint32_t arc = 0;
    if (site.slot) {
        arc = prof_find_arc(*state, parent, site, text);
        // With a slot present the lookup returns a real arc, so it can be counted directly without
        // searching the chain again.
        ++state->arcs[arc].count;
        if (traces(5)) {
            trace_print("Msr Arc for %20.20s@%20.20s at arc %5d for pc %5d in %20.20s count %5u\n", record.name.c_str(),
                        "vekta", arc, site.position, site_object_name(site).c_str(), state->arcs[arc].count);
        }
    }
    pop_current(*state, sample);
    sum_prof_parent(&parent, record, arc ? &state->arcs[arc] : nullptr);
    // pop_current does this for a record on the stack; the top level is not on it and gets its new
    // start only here.
    parent.last = sample;
}

// Opens a wait or other special stretch below the current record. Does nothing without the
// CPU_PROFILE flag, without a running instance or for an id outside the table.
void sys_s_auto_on(mir_process& process, int32_t id) {
    if (!(process.cpu.flags & CPU_PROFILE) || !process.cpu.instance || id < 0 || id >= kSpecialCount) return;
    ProfState& state = prof_init(process);
    ObjectProfile& object = prof_object_init(state, process, *process.cpu.instance);
    if (state.closed) return;
    // Specials do not nest directly: while one is open on top, the time of a second stays with the
    // first.
    if (state.current && state.current->special_open) {
        if (traces(4)) trace_print("sys_s_auto_on(%d) NESTED CALL ABORTED!!!!\n", id);
        return;
    }
    const ProfSample sample = charge_current(process, state);
    if (traces(4)) trace_print("sys_s_auto_on(%d)\n", id);
    ProfRecord& record = object.specials[id];
    record.special_open = true;
    push_record(state, record, sample);
}

void sys_s_auto_off(mir_process& process, int32_t id, std::string_view name, std::string_view key,
                    std::string_view text) {
    // What is closed is whatever special is on top of the stack; the id and the name passed in
    // appear only in the trace.
    ProfState* const state = state_of(process);
    if (!(process.cpu.flags & CPU_PROFILE) || !state || state->closed) return;
    if (!state->current || !state->current->special_open) {
        if (traces(4)) trace_print("sys_s_auto_on(%d) LAST IS NOT SPECIAL?!\n", 0);
        return;
    }
    if (traces(4)) {
        trace_print("sys_s_auto_off(%d, \"%s\", \"%s\", \"%s\")\n", id, std::string(name).c_str(),
                    std::string(key).c_str(), std::string(text).c_str());
    }
    const ProfSample sample = prof_take_sample(process, *state);
    ProfRecord& special = *state->current;
    ++special.count;
    prof_charge(special, sample);
    // The key fills exactly eight columns, cut or padded on the left, and the text follows:
    // "sleep" and "sleep" give three blanks and "sleepsleep".
    const std::string label = formatted("%8.8s%s", std::string(key).c_str(), std::string(text).c_str());

    ProfRecord& parent = parent_of_current(*state);
    // Has to come before the pop, because the arc lookup needs the special as the current record.
    const uint32_t arc = prof_special_arc(*state, process, parent, special, label);
    pop_current(*state, sample);
    sum_prof_parent(&parent, special, arc ? &state->arcs[arc] : nullptr);
    parent.last = sample;
    special.special_open = false;
}

// Builds the label of a wait for another process, with the partner's number set in after the first
// three characters of the key. The key "w.await.and.activate" and partner 7 start it as
// "w.a00007wait.and.activate(", so waits for different partners differ near the front, where arcs
// are compared.
std::string link_label(int32_t id, std::string_view key, int32_t partner, std::string_view text) {
    const std::string head(key.substr(0, 3));
    // substr throws when its start lies beyond the end, which a key shorter than three characters
    // would cause.
    const std::string rest(key.size() > 3 ? key.substr(3) : "");
    // The text is cut to its 15 columns before it is escaped, so that no entity is cut in half.
    const std::string shown = html(formatted("%-15.15s", std::string(text).c_str()));
    const auto linked = [&](std::string_view session, const std::string& last, std::string_view file_session) {
        const std::string name = report_name(file_session);
        return formatted("%3.3s%05d%s(<A HREF=\"profile.%d.%s.%d.html\">%s %d </A>) %s", head.c_str(), partner,
                         rest.c_str(), platform::process_id(), name.c_str(), partner, html(session).c_str(), partner,
                         last.c_str());
    };
    const auto unlinked = [&](std::string_view session) {
        return formatted("%3.3s%05d%s(%s %d) %s", head.c_str(), partner, rest.c_str(), html(session).c_str(), partner,
                         shown.c_str());
    };
    const mir_process* const other = find_process(partner);
    const std::vector<EndedProcess>& ended = profile_runtime().ended;
    if (id == kProcessZoom) {
        // The zoom shows the name as the caller gave it ("./name" too); its link names the file of the child's report.
        const bool entered =
            partner >= 1 && partner < std::ssize(ended) && ended[partner].kind != ReportKind::kUnwritten;
        // Takes the name from the running process if there is one, then from its entry among the
        // ended ones, and only then from the text.
        const std::string_view child = other     ? std::string_view(other->start_session)
                                       : entered ? std::string_view(ended[partner].start_session)
                                                 : text;
        // The text is already shown inside the link, so blanks fill its 15 columns and keep the
        // width of the line.
        return linked(text, std::string(15, ' '), child);
    }
    if (other) return linked(other->start_session, shown, other->start_session);
    if (partner >= 1 && partner < std::ssize(ended)) {
        const EndedProcess& entry = ended[partner];
        switch (entry.kind) {
            case ReportKind::kUnwritten: return "";
            // No report was written for this process, so a link would lead nowhere and the name
            // stands alone.
            case ReportKind::kNone: return unlinked(entry.start_session);
            default: return linked(entry.start_session, shown, entry.start_session);
        }
    }
    return unlinked("no ses code");
}

void sys_s_auto_off_link(mir_process& process, int32_t id, std::string_view name, std::string_view key, int32_t partner,
                         std::string_view text) {
    // Tested before the label is built, since sys_s_auto_off would drop it anyway.
    if (!(process.cpu.flags & CPU_PROFILE)) return;
    const std::string label = link_label(id, key, partner, text);
    // The closing hook keeps eight characters of the key and appends the text, so the label comes
    // out whole only if kLabelKey is that same width.
    sys_s_auto_off(process, id, name, label, label.size() > kLabelKey ? std::string_view(label).substr(kLabelKey) : "");
}

// Charges the current record and the running timers up to a switch, without moving their starts.
// prof_sleep_arc sets the new starts afterwards, so user time, system time, ticks and memory used
// between the two fall to nobody. Run time does include the wait: with a start at 100 ms, a switch
// at 140 and a close at 510, the record gets 410.
void prof_sample_times(mir_process& process) {
    ProfState* const state = state_of(process);
    if (!state || state->closed) return;
    const ProfSample sample = prof_take_sample(process, *state, true);
    if (state->current && !state->current->last.bad) prof_charge(*state->current, sample);
    // Spares a process that never started a timer the walk through all the slots.
    if (!state->timers_used) return;
    for (const std::unique_ptr<ProfRecord>& timer : state->timers) {
        if (timer && timer->timer_running && !timer->last.bad) prof_charge(*timer, sample);
    }
}

// The counterpart of prof_sample_times for when the process goes on. The starts are set first and
// the special of the wait is closed after, so that the special is not charged what passed between
// the two calls.
void prof_sleep_arc(mir_process& process) {
    ProfState* const state = state_of(process);
    if (!state) return;
    if (!state->closed) {
        const ProfSample sample = prof_take_sample(process, *state, true);
        if (state->current) state->current->last = sample;
        if (state->timers_used) {
            for (const std::unique_ptr<ProfRecord>& timer : state->timers) {
                if (timer && timer->timer_running) timer->last = sample;
            }
        }
    }
    // The wait is cleared as it is read, so a second call does not close a special again. This
    // happens for a closed profile too, where the closing hooks then do nothing.
    switch (std::exchange(process.profile_wait, ProfileWait::kNone)) {
        case ProfileWait::kNone: break;
        case ProfileWait::kSlept: sys_s_auto_off(process, kProcessSleep, "3GL sleep", "sleep", "sleep"); break;
        case ProfileWait::kAwaitsChild:
            sys_s_auto_off_link(process, kProcessSleep, "3GL sleep", "w.await.and.activate",
                                std::exchange(process.profile_partner, 0), "");
            break;
    }
}

// Timers are records outside the stack, so they may overlap calls and each other, and their time
// goes to no parent or arc.
void times_on(mir_process& process, int32_t slot, std::optional<std::string_view> label) {
    ProfState& state = prof_init(process);
    if (state.closed || slot < 0 || slot >= kTimerSlots) return;
    std::unique_ptr<ProfRecord>& timer = state.timers[slot];
    if (!timer) {
        // Made on the first use of the slot, so the label of that first call stays and later ones
        // are ignored. It is cut to 63 characters.
        timer = std::make_unique<ProfRecord>(make_record(RecordKind::kFunction, formatted("%3d", slot),
                                                         std::string(label.value_or("").substr(0, 63)), nullptr));
    }
    state.timers_used = timer.get();
    timer->timer_running = true;
    // The time collected so far is not cleared, so a slot adds up over its runs. Starting a timer
    // that is already running drops what passed since its last start or switch.
    timer->last = prof_take_sample(process, state);
}

void times_off(mir_process& process, int32_t slot) {
    ProfState* const state = state_of(process);
    if (!state || state->closed) return;
    const ProfSample sample = prof_take_sample(process, *state);
    if (slot < 0 || slot >= kTimerSlots) return;
    ProfRecord* const timer = state->timers[slot].get();
    // An off without a matching on changes nothing, so the count is that of finished runs.
    if (!timer || !timer->timer_running) return;
    ++timer->count;
    timer->timer_running = false;
    prof_charge(*timer, sample);
}

// Gives statements with the same text one id, that of the first one seen. If statement 5 brings a
// text and statement 9 brings it again, both calls return 5, and a later call for 9 without text
// returns 5 as well.
int32_t prof_sql_query_id(mir_process& process, uint32_t statement_id, std::optional<std::string_view> text) {
    ProfState& state = prof_init(process);
    // A statement that did not parse has no id of its own.
    const int32_t own = statement_id == 0 ? -1 : static_cast<int32_t>(statement_id);
    if (!text) {
        const auto found = state.statement_queries.find(statement_id);
        // A statement whose text was not given before falls back to its own id, and nothing is
        // stored for it.
        return found == state.statement_queries.end() ? own : found->second;
    }
    // Leaves an existing entry as it is, so the id stored first for a text wins.
    const auto [entry, added] = state.query_ids.try_emplace(std::string(*text), own);
    const int32_t stored = entry->second;
    state.statement_queries[statement_id] = added || stored != 0 ? stored : own;
    return stored;
}

}  // namespace tarv::profiler
