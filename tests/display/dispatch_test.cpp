/*
 * Feeds whole messages to the dispatcher and checks where they end up: a reply in the slot of its
 * process, an event in the queue of its process group, a signal in a hook or a flag of the
 * runtime, a DLL or bridge request with its server or back at the peer as a refusal. The fixture
 * starts one process to be the receiver. Messages are written as hex, with the class in the third
 * and fourth byte. The last tests go the other way and check what the display functions send.
 */
#include <gmock/gmock.h>

#include <cstring>

#include "display/bridge.h"
#include "display/diagnostics.h"
#include "display/dispatch.h"
#include "display/displays.h"
#include "display/events.h"
#include "display/link_fixture.h"
#include "util/strings.h"
#include "vm/events/event_queues.h"
#include "vm/process/groups.h"
#include "vm/process/kelm.h"
#include "vm/process/scheduler.h"

namespace tarv {
namespace {

using test::TestLink;

class Dispatch : public testing::Test {
protected:
    Dispatch() {
        test::Assembler program;
        program.function("main", program.call_builtin("exit", 0, false));
        process = link.vm.start(program);
    }

    // A message of type 0x19 for object 1 with no attributes, complete as it stands for class 3.
    std::string header(int message_class) const {
        return formatted("9A EA 00 %02X 00 19 %08X 00 00 00 01 00 00 00 00 ", message_class, process->pid);
    }
    // Event kind 4 for window 2: a 32-bit key, 0x61, and 16 bits of modifiers, here none. The
    // receiver is a process group, not a process.
    std::string key_press(int32_t receiver) const {
        return formatted("9A EA 00 04 00 04 %08X 00 00 00 02 00 00 00 61 00 00 ", receiver);
    }

    TestLink link;
    mir_process* process = nullptr;
};

TEST_F(Dispatch, OneCallTakesAReplyAndAnEventAndWakesTheirReceivers) {
    make_blocking(*process);
    link.feed(header(3) + key_press(process->group));
    // Both messages are taken in one call, and the result is the class of the last one.
    EXPECT_EQ(link.dispatch(), kDsEvent);
    EXPECT_EQ(process->state, ProcessState::kRun);
    EXPECT_EQ(ds_reply_status(*process), 1);
    EXPECT_EQ(pending_pgrp_events(*process), 1);
}

TEST_F(Dispatch, ASynchronisationAnswerEndsTheReading) {
    link.feed("9A EA 00 07 " + key_press(process->group));
    EXPECT_EQ(link.dispatch(), kDsSynchronize);
    // The key press was fed together with the answer but stays unread, so that whoever waits for
    // the answer gets control back first. The next dispatch delivers it.
    EXPECT_EQ(ds_find_pgrp(process->group)->events.size(), 0u);
    EXPECT_EQ(link.dispatch(), kDsEvent);
    EXPECT_EQ(ds_find_pgrp(process->group)->events.size(), 1u);
}

TEST_F(Dispatch, AnUnknownClassIsReportedAndReadingGoesOn) {
    // Nothing tells how long a message of class 11 is, so reading resumes at the next marker.
    link.feed("9A EA 00 0B " + header(3));
    EXPECT_EQ(link.dispatch(), kDsReply);
    EXPECT_THAT(link.reports(), testing::HasSubstr("Message class 11 unknown"));
}

TEST_F(Dispatch, AKeyBindingTakesTheKeyInsteadOfTheQueue) {
    std::vector<int32_t> keys;
    ds_dispatch_hooks().run_key_binding = [&](DsEvent&, int32_t key) {
        // Returning true means the binding has used up the key; only 0x61 does so.
        keys.push_back(key);
        return key == 0x61;
    };
    link.feed(key_press(process->group) + "9A EA 00 04 00 04 " + formatted("%08X", process->group) +
              " 00 00 00 02 00 00 00 62 08 00");
    link.dispatch();
    // The key and its modifiers reach the hook as one number: key 0x62 with modifiers 0x0800 gives
    // 0x862. That one is refused by the hook and therefore is the single event left in the queue.
    EXPECT_THAT(keys, testing::ElementsAre(0x61, 0x862));
    EXPECT_EQ(ds_find_pgrp(process->group)->events.size(), 1u);
}

TEST_F(Dispatch, AFatalErrorEndsItsProcessUnlessItIsEndingOrTheLinkIsSynchronous) {
    const std::string fatal = formatted("9A EA 00 08 %08X 00 00 00 00", process->pid);
    // On a synchronous link the reader leaves the process alone; the same bytes end it once the
    // flag is off.
    ds_set_synchronous(true);
    link.feed(fatal);
    link.dispatch();
    EXPECT_NE(process->state, ProcessState::kTerm);
    ds_set_synchronous(false);
    link.feed(fatal);
    link.dispatch();
    EXPECT_EQ(process->state, ProcessState::kTerm);
    EXPECT_THAT(link.vm.output, testing::HasSubstr("process terminated by display server"));
}

TEST_F(Dispatch, SignalsActOnTheRuntime) {
    int stops = 0;
    ds_dispatch_hooks().stop_runtime = [&] { ++stops; };
    // Signal 5 must carry 0 as its first value. With 3 it is reported and does not stop the
    // runtime, which is why two stops are counted below and not three.
    EXPECT_EQ(DsReadSignal(5, 3, 0), 0);
    EXPECT_THAT(link.reports(), testing::HasSubstr("Internal error"));
    DsReadSignal(5, 0, 1);
    DsReadSignal(5, 0, 0);
    EXPECT_EQ(stops, 2);
    // The second value switches synchronous mode on or off; switching it on turns flushing on as
    // well.
    DsReadSignal(4, 0, 1);
    EXPECT_TRUE(ds_synchronous_on());
    EXPECT_TRUE(ds_flush_on());
    DsReadSignal(4, 0, 0);
    EXPECT_FALSE(ds_synchronous_on());
    DsReadSignal(12, 0, 0);
    EXPECT_THAT(link.reports(), testing::HasSubstr("Unknown signal type 12"));
    // Signal 1 names a process in its first value, ends it and returns its id.
    EXPECT_EQ(DsReadSignal(1, process->pid, 0), process->pid);
    EXPECT_EQ(process->state, ProcessState::kTerm);
}

TEST_F(Dispatch, SignalsStartProgramsReloadKeyMapsWakeAndToggleTheTrace) {
    std::vector<std::string> started;
    int reloads = 0;
    int32_t woken = 0;
    ds_dispatch_hooks().start_in_main_window = [&](std::string_view program) { started.emplace_back(program); };
    ds_dispatch_hooks().reload_key_maps = [&] { ++reloads; };
    ds_dispatch_hooks().wake_suspended = [&](int32_t pid) { woken = pid; };
    // The order matters, because the programs started are compared as a sequence. Signal 8 hands
    // its first value to the wake hook, signal 3 returns its first value, and 9 is unknown and
    // merely reported.
    const struct {
        int32_t number, first, second, result;
    } signals[] = {{6, 0, 0, 0}, {10, 0, 1, 0}, {10, 0, 2, 0},    {10, 0, 3, 0}, {10, 0, 4, 0},
                   {7, 0, 0, 0}, {8, 42, 0, 0}, {3, 999, 0, 999}, {9, 0, 0, 0}};
    for (const auto& signal : signals) {
        EXPECT_EQ(DsReadSignal(signal.number, signal.first, signal.second), signal.result) << signal.number;
    }
    EXPECT_THAT(started, testing::ElementsAre("ottstpshell", "ttstpvekdebug", "ttsit0100m000", "ottgbfprocess"));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(woken, 42);
    EXPECT_THAT(link.reports(), testing::HasSubstr("Unknown signal type 9"));
    EXPECT_FALSE(ds_trace_on());
    // Signal 0 toggles the trace, so two of them restore the state the test began with.
    EXPECT_EQ(DsReadSignal(0, 0, 0), 0);
    EXPECT_TRUE(ds_trace_on());
    DsReadSignal(0, 0, 0);
    EXPECT_FALSE(ds_trace_on());
}

TEST_F(Dispatch, SubObjectIdsCountPerProcess) {
    ds_dispatch_hooks().next_object_id = [] { return 11; };
    // Ids start at 1 and are counted by the process itself. A process that does not exist gets its
    // id from the next_object_id hook, and the report names it.
    EXPECT_EQ(DsAllocPID(process->pid), 1);
    EXPECT_EQ(DsAllocPID(process->pid), 2);
    EXPECT_EQ(DsAllocPID(999), 11);
    EXPECT_THAT(link.reports(), testing::HasSubstr("Unknown process 999"));
    EXPECT_EQ(DsNextReply(999, 0), -1);
}

TEST_F(Dispatch, ADllRequestGoesToTheExecutorOrEndsTheListeners) {
    // Makes the process a listener for DLL requests, so that it receives the letters below.
    kelm_add_mask(*process, "kelm.exec.dll");
    link.feed(formatted("9A EA 00 09 00 28 %08X 00 00 00 00 00 00 00 02 00 26 00 00 00 01 00 DC 61 00", process->pid));
    link.dispatch();
    EXPECT_THAT(link.reports(), testing::Not(testing::HasSubstr("dropped")));
    // Without an executor and without its call, the request tells every listener to end.
    const std::optional<KelmMessage> letter = process->messages.kelm_queue_take(0);
    ASSERT_TRUE(letter);
    EXPECT_EQ(letter->data, "kelm.exit");
    EXPECT_EQ(letter->mask, "kelm.exec.dll");
    // With all three attributes and mode 1, the text goes to them as it is.
    link.feed(
        formatted("9A EA 00 09 00 28 %08X 00 00 00 00 00 00 00 03 00 26 00 00 00 01 00 DC 61 00 00 DD 66 28 29 00",
                  process->pid));
    link.dispatch();
    const std::optional<KelmMessage> call = process->messages.kelm_queue_take(0);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->data, "a f()");
    ds_set_dll_executor(process->pid);
    // With an executor set, a request that carries the mode alone, without name and call, is
    // dropped with a report.
    link.feed(formatted("9A EA 00 09 00 28 %08X 00 00 00 00 00 00 00 01 00 26 00 00 00 01", process->pid));
    link.dispatch();
    EXPECT_THAT(link.reports(), testing::HasSubstr("dropped"));
    // Removes the executor again so that it does not outlast the test.
    ds_set_dll_executor(0);
}

TEST_F(Dispatch, ADllEventIsAnsweredAtOnce) {
    link.feed(formatted("9A EA 00 04 00 1E %08X 00 00 00 05", process->pid));
    link.dispatch();
    // The answer is a request of type 0x28 with process, object and count all 0.
    EXPECT_EQ(link.sent(), "9A EA 00 01 00 28 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST_F(Dispatch, TheBridgeRefusesWhatItCannotServe) {
    const auto request = [&](std::string_view attributes, int count, int32_t object = 8) {
        link.feed(formatted("9A EA 00 0A 00 24 %08X %08X %08X ", process->pid, object, count) +
                  std::string(attributes));
        link.dispatch();
        return link.sent();
    };
    // formatted writes a process id as eight digits without spaces; going through bytes and back
    // gives the spacing that sent() uses.
    const auto normal = [](const std::string& hex) { return test::hex(test::bytes(hex)); };
    const std::string text = "00 0B 44 53 20 42 72 69 64 67 65 20 69 73 20 6E 6F 74 20 72 75 6E 6E 69 6E 67 00";
    // Without a mode the refusal carries error 2 and the text, and goes back to the process and
    // object that asked.
    EXPECT_EQ(
        request("", 0),
        normal(formatted("9A EA 00 01 00 2A %08X 00 00 00 08 00 00 00 02 00 DB 00 00 00 02 ", process->pid) + text));
    // Mode 0 is refused with error 1, and the answer is addressed to process 0 and object 0.
    EXPECT_EQ(request("00 26 00 00 00 00", 1),
              "9A EA 00 01 00 2A 00 00 00 00 00 00 00 00 00 00 00 03 00 26 00 00 00 00 00 DB 00 00 00 01 " + text);
    // Mode 9 gets no answer at all. The empty result also shows that sent() returns just what was
    // written since it was last asked.
    EXPECT_EQ(request("00 26 00 00 00 09", 1), "");
    // Mode 6 is refused with error 3. The context number 4 is sent back, so that the asker can
    // match the answer to its request.
    EXPECT_EQ(
        request("00 26 00 00 00 06 00 0C 00 00 00 04", 2),
        normal(
            formatted("9A EA 00 01 00 2A %08X 00 00 00 00 00 00 00 04 00 0C 00 00 00 04 00 26 00 00 00 06 00 DB 00 00 "
                      "00 03 ",
                      process->pid) +
            text));
}

TEST_F(Dispatch, AnInstalledBridgeServesTheRequestsAndAnswersThroughItsSenders) {
    // The handlers answer as a bridge would: action 3 echoes its data, action 4 its text's length.
    ds_bridge_ops ops{};
    ops.action3 = [](int32_t pid, int32_t object, int32_t context, const void* data, int32_t length) {
        ds_xma_done2(pid, object, context, data, length);
    };
    ops.action4 = [](int32_t pid, int32_t object, int32_t context, const char* text, const void*, int32_t) {
        ds_xma_done4(pid, object, context, text, static_cast<int32_t>(std::strlen(text)));
    };
    ds_bridge_install(ops);
    const auto request = [&](std::string_view attributes, int count) {
        link.feed(formatted("9A EA 00 0A 00 24 %08X 00 00 00 08 %08X ", process->pid, count) + std::string(attributes));
        link.dispatch();
        return link.peer_view();
    };
    // Mode 3 reaches action3 with context 5 and the two data bytes, and ds_xma_done2 sends them
    // back marked as mode 2.
    EXPECT_EQ(request("00 26 00 00 00 03 00 0C 00 00 00 05 00 21 00 00 00 02 61 62", 3),
              formatted("XmaReply process=%d object=8 DsNcontext=5 DsNmode=2 DsNdata=\"ab\"\n", process->pid));
    // A request with a text but no mode goes to action4, whose answer carries neither context nor
    // mode.
    EXPECT_EQ(request("00 0B 78 79 7A 00", 1),
              formatted("XmaReply process=%d object=8 DsNdata=\"xyz\"\n", process->pid));
    // A slot without a handler still refuses.
    EXPECT_THAT(request("00 26 00 00 00 05", 1), testing::HasSubstr("DsNmode=5 DsNerror=3"));
    ds_bridge_remove();
    // Once the bridge is removed, mode 3, which was served before, is refused with error 2.
    EXPECT_THAT(request("00 26 00 00 00 03", 1), testing::HasSubstr("DsNmode=3 DsNerror=2"));
}

TEST_F(Dispatch, TheLastEventTakenKeepsItsAttributes) {
    link.feed(formatted("9A EA 00 0A 00 11 %08X 00 00 00 03 00 00 00 01 00 03 00 00 00 2A", process->group));
    link.dispatch();
    DsAttributeValue value;
    // The event is still queued here. Its attributes become readable when next_event takes it, and
    // data[0] then holds its object, 3.
    EXPECT_EQ(ds_event_attr_value(process->pid, ds_attr::DsNx, value), 0);
    ASSERT_TRUE(next_event(*process).has_value());
    EXPECT_EQ(ds_event_attr_value(process->pid, ds_attr::DsNx, value), 1);
    EXPECT_EQ(value.number, 42);
    EXPECT_EQ(ds_event_attr_size(process->pid, ds_attr::DsNy), 0);
    EXPECT_EQ(ds_process_link(process->pid)->data[0], 3);
}

TEST_F(Dispatch, AWindowSizeComesFromAResizeOrFromAnEventOfThatWindow) {
    const auto take = [&](const std::string& event) {
        link.feed(event);
        link.dispatch();
        ASSERT_TRUE(next_event(*process).has_value());
    };
    // A resize of window 5 to 0x50 by 0x19, that is 80 by 25. The size is given even when asked
    // for window 7.
    take(formatted("9A EA 00 04 00 06 %08X 00 00 00 05 00 01 00 02 00 50 00 19", process->group));
    EXPECT_EQ(ds_get_width(process->pid, 7), 80);
    EXPECT_EQ(ds_get_height(process->pid, 7), 25);

    // Any other event answers just for its own window: this key press belongs to window 2, so
    // asking for 7 gives 0 and a report, while asking for 2 reads the height from data[4].
    take(key_press(process->group));
    EXPECT_EQ(ds_get_width(process->pid, 7), 0);
    EXPECT_THAT(link.reports(), testing::HasSubstr("wrong event type or window"));
    EXPECT_EQ(ds_get_height(process->pid, 2), ds_process_link(process->pid)->data[4]);
}

TEST(Displays, TheServerFormsOfModeAndColumnsWaitForTheirAnswerAndTheOthersOnlyFlush) {
    test::DispatchedLink link;
    const ds_reply_slot& slot = *ds_find_reply_slot(0);
    const auto answer = [&](int message_class) {
        link.feed(formatted("9A EA 00 %02X 00 13 00 00 00 00 00 00 00 00 00 00 00 00", message_class));
    };
    // The answer is fed before the call that waits for it, since nothing else would supply it
    // meanwhile.
    answer(3);
    ds_change_server_type1(0, 132, 2);
    EXPECT_EQ(slot.status, DsReplyStatus::kNone) << "the answer is taken";
    answer(5);
    ds_change_server_type2(0, 3);
    EXPECT_EQ(slot.status, DsReplyStatus::kNone) << "an error answer ends the wait too";
    // No answer was fed for these two, so they return because they do not wait for one.
    EXPECT_EQ(ds_change_server_type3(), 0);
    EXPECT_EQ(ds_change_server_type4(), 0);
    EXPECT_EQ(link.peer_view(),
              "ChangeServer process=0 object=0 DsNtype=1 DsNmode=2 DsNcolumns=132\n"
              "ChangeServer process=0 object=0 DsNtype=2 DsNmode=3\n"
              "ChangeServer process=0 object=0 DsNtype=3\n"
              "ChangeServer process=0 object=0 DsNtype=4\n");
}

TEST(Displays, TheDebugKindsAreFoundByTheirWholeName) {
    EXPECT_EQ(ds_server_kind_by_name("kx debug"), 1);
    EXPECT_EQ(ds_server_kind_by_name("ka debug"), 2);
    EXPECT_EQ(ds_server_kind_flag_by_name("ka debug"), 0);
    // The comparison is exact: a missing word, a trailing blank, capitals and the empty name all
    // give 0.
    for (const char* name : {"ka", "ka debug ", "KA DEBUG", ""}) EXPECT_EQ(ds_server_kind_by_name(name), 0) << name;
}

TEST(Displays, TheKeyboardLanguageNamesItsWindowAndLanguage) {
    TestLink link;
    ds_set_keyboard_language(3, 12, 1);
    ds_close_display(3, 4);
    EXPECT_EQ(link.peer_view(),
              "ChangeServer process=3 object=0 DsNtype=11 DsNdisplay=12 DsNkeyboardLang=1\n"
              "ChangeServer process=3 object=4 DsNtype=6\n");
}

}  // namespace
}  // namespace tarv
