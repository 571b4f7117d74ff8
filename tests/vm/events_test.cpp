/*
 * Checks how posted events reach the processes that wait for them, by process number and by group,
 * through timers and under a profiler, and what the copies between events and flat arrays keep.
 * The processes run a program of one call, whose built-in adds the event it gets to a shared
 * string that the tests compare once the machine has run. The profiler test calls the queue
 * functions directly, with a port of its own in place, and the array tests need no machine.
 */
#include <gmock/gmock.h>

#include "ipc/timers.h"
#include "vm/events/event_queues.h"
#include "vm/harness/test_machine.h"
#include "vm/ports.h"
#include "vm/process/groups.h"
#include "vm/process/process_timers.h"
#include "vm/process/scheduler.h"

namespace tarv {
namespace {

std::string taken;

/// Waits for an event, and notes who got which.
BuiltinResult take(BuiltinCall& call) {
    mir_process& process = call.process();
    const std::optional<DsEvent> event = next_event(process);
    // The flag goes up before the call asks to be repeated, and down again once an event is there.
    process.cpu.flags = event ? process.cpu.flags & ~CPU_INPUT_WAIT : process.cpu.flags | CPU_INPUT_WAIT;
    if (!event) return call.repeat();
    taken += formatted("%d:%d ", process.pid, event->kind);
    return call.return_nothing();
}

constexpr builtin_entry kRows[] = {{"take", take}};

class Events : public testing::Test {
protected:
    Events() {
        // The string outlives the fixture, so what an earlier test took has to go first.
        taken.clear();
        EXPECT_TRUE(vm.machine.builtins.add({"events", kRows}));
    }

    mir_process& start_taker() {
        test::Assembler program;
        program.function("main", program.call_builtin("take", 0, false));
        return *vm.start(program);
    }

    test::TestMachine vm;
};

TEST_F(Events, AProcessTakesItsOwnBeforeThoseOfItsGroup) {
    mir_process& process = start_taker();
    // A post returns the number that it reached, and 0 where there is no such receiver, as with 99
    // below.
    EXPECT_EQ(ds_post_event({DsNkeyPress, process.group}), process.group);
    EXPECT_EQ(ds_post_event({DsNtimerEvent, process.pid}), process.pid);
    EXPECT_EQ(ds_post_event({DsNtimerEvent, 99}), 0);
    EXPECT_EQ(ds_post_event({DsNkeyPress, 99}), 0);
    EXPECT_EQ(pending_events(process), 2);
    EXPECT_EQ(pending_pgrp_events(process), 1);
    // Peeking leaves the event in its queue: the run still takes it, as kind 16. The program ends
    // after one event, so the key press never gets into the text.
    EXPECT_EQ(peek_event(process).value().kind, DsNtimerEvent);
    vm.run();
    EXPECT_EQ(taken, "2:16 ");
}

TEST_F(Events, BlockedProcessesAreWokenByTheirGroupAndTheirTimers) {
    mir_process& first = start_taker();
    mir_process& second = start_taker();
    mir_process& mover = start_taker();
    int32_t poller = 0;
    poller = al_timer_create(0, 1, TimerType::repeating_timer, [&](const al_timer&) {
        // Nothing is posted until all three takers are blocked; otherwise an event could be found
        // at once, and no process would have to be woken.
        if (processes_in(ProcessState::kBlock).size() < 3) return;
        al_timer_kill(poller);
        // Once the mover has a group of its own, the key press for the first one's group passes it
        // by.
        set_process_group(mover, mover.pid);
        ds_post_event({DsNkeyPress, first.group});
        // One key press makes both members runnable, but only one can take it: process 2 does, and
        // 3 has to wait on for its alarm.
        EXPECT_EQ(processes_in(ProcessState::kRun), (std::vector{&first, &second}));
        al_timer_create(second.pid, 20, TimerType::alarm_timer, ds_timer_event);
        al_timer_create(0, 40, TimerType::alarm_timer, [&](const al_timer&) {
            ds_post_event({DsNsetFocus, mover.pid});
        });
    });
    vm.run();
    EXPECT_THAT(split(trim(taken), ' '), testing::UnorderedElementsAre("2:4", "3:16", "4:12"));
}

/// Notes the waits of the user-interface kind.
class WaitNotes : public ProfilerPort {
public:
    bool init_profile_mode(std::string_view, uint32_t, mir_process&, const mir_process&) override { return false; }
    void open_arc(mir_process&, const FunctionEntry&) override {}
    void close_arc(mir_process&, const CallFrame&) override {}
    void wait_begins(mir_process& process, ProfileWaitKind kind) override {
        if (kind == ProfileWaitKind::kUiEvents) notes += formatted("begins %d;", process.pid);
    }
    void wait_ends(mir_process& process, ProfileWaitKind kind, std::string_view name, std::string_view key,
                   std::string_view text) override {
        if (kind != ProfileWaitKind::kUiEvents) return;
        // The views need not end in a zero byte, which %s relies on, hence the copies.
        notes += formatted("ends %d %s/%s/%s;", process.pid, std::string(name).c_str(), std::string(key).c_str(),
                           std::string(text).c_str());
    }
    std::string notes;
};

TEST_F(Events, AProfiledProcessWaitsForTheUserInAnArcOfItsOwn) {
    mir_process& process = start_taker();
    WaitNotes notes;
    // The port points to a local object, so the former one must be back before this test returns.
    ProfilerPort* const before = std::exchange(ports().profiler, &notes);
    EXPECT_FALSE(next_event(process));
    EXPECT_EQ(notes.notes, "") << "only a profiled process";
    process.cpu.flags |= CPU_PROFILE;
    EXPECT_FALSE(next_event(process));
    // A second look in vain, now for the group alone, begins no second wait.
    EXPECT_FALSE(next_pgrp_event(process));
    ds_post_event({DsNkeyPress, process.group});
    EXPECT_TRUE(peek_event(process));
    EXPECT_TRUE(next_event(process));
    process.cpu.flags &= ~CPU_PROFILE;
    ports().profiler = before;
    EXPECT_EQ(notes.notes,
              formatted("begins %d;ends %d vekta waiting for UI events/UI wait /;", process.pid, process.pid));
}

TEST(EventArrays, KeepWhatTheirKindUses) {
    const auto there_and_back = [](event_array given) {
        DsEvent event;
        event_copy(given, event);
        event_array back{};
        event_copy_to_array(back, event);
        return back;
    };
    EXPECT_EQ(there_and_back({DsNkeyPress, 1, 2, 3, 4, 5, 6, 7, 8}), (event_array{DsNkeyPress, 1, 2, 3, 4, 5, 6, 7}));
    // The fourth word is kept in 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(there_and_back({DsNlistBoxSelect, 1, 2, 3, 70000}), (event_array{DsNlistBoxSelect, 1, 2, 3, 4464}));
    // Here the ninth word keeps its full width, while the tenth is a signed 16-bit one, in which
    // 65535 reads as -1.
    EXPECT_EQ(there_and_back({DsNgridEvent, 1, 2, 3, 4, 5, 6, 7, 8, 70000, 65535, -2}),
              (event_array{DsNgridEvent, 1, 2, 3, 4, 5, 6, 7, 8, 70000, -1, -2}));
    EXPECT_EQ(there_and_back({DsNDLLEvent, 1}), event_array{});
}

TEST(EventArrays, EveryKindWithALayoutComesBackAsItWent) {
    // The elements after the kind that each kind uses; 0 for the kinds without a layout.
    constexpr int32_t kUsed[] = {7, 7, 6, 7, 5, 5, 2, 1, 3, 5,  5, 1, 0, 7, 3, 1, 4, 3, 3,
                                 2, 3, 0, 4, 0, 4, 4, 5, 3, 11, 0, 2, 5, 4, 2, 1, 0, 4};
    // The ends of the 16-bit range come first, as some of the early words are that narrow; the
    // fifth and sixth need more than 16 bits.
    constexpr int32_t kWords[] = {-32768, 32767, 7, -1, 100000, -100000, 3, 4, 5, 6, 7};
    for (int32_t kind = DsNbuttonPress; kind <= DsNchannelEvent; ++kind) {
        event_array given{kind};
        std::ranges::copy(kWords, given.begin() + 1);
        DsEvent event{};
        event_copy(given, event);
        event_array back{};
        event_copy_to_array(back, event);

        const int32_t used = kUsed[kind - 1];
        event_array expected{};
        // One more than the words used, for the kind in front. A kind without a layout leaves even
        // that element 0.
        if (used > 0) std::copy_n(given.begin(), used + 1, expected.begin());
        EXPECT_EQ(back, expected) << "kind " << kind;
        if (used == 0) {
            EXPECT_EQ(event.kind, 0) << "kind " << kind;
        }
    }
    DsEvent event{};
    // The fourth and fifth words change places within the event. A round trip cannot show this,
    // since the way back undoes it.
    event_copy({DsNbuttonPress, 1, 2, 3, 10, 20}, event);
    EXPECT_EQ(event.data[4], 10);
    EXPECT_EQ(event.data[3], 20);
}

}  // namespace
}  // namespace tarv
