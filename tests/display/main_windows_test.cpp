/*
 * Checks which requests the window, startup and shell functions send to each kind of display
 * server, and what they make of the answers. A typical test picks the server type, queues the
 * replies, calls the function and compares the decoded requests. Replies can be queued before the
 * question is asked because the pipe holds them until the runtime reads. The startup tests run the
 * handshake itself, which expects an acknowledgement ahead of the InitServer reply. Since
 * requests() hands over only what is new, each call to it also clears the ground for the next
 * comparison.
 */
#include <gmock/gmock.h>

#include <array>
#include <chrono>
#include <thread>

#include "display/debugger_screen.h"
#include "display/display_port.h"
#include "display/dspeer/codec.h"
#include "display/link_fixture.h"
#include "display/main_windows.h"
#include "display/process_requests.h"
#include "display/screen_text.h"
#include "display/startup.h"
#include "env/log/log.h"
#include "env/time/clock.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "support/environment.h"
#include "text/locale.h"
#include "vm/ports.h"
#include "vm/process/creation.h"
#include "vm/process/groups.h"
#include "vm/process/process.h"
#include "vm/process/scheduler.h"

namespace tarv {
namespace {

using test::TestLink;
using testing::ElementsAre;

using test::DispatchedLink;
using test::reply;
using test::requests;

class MainWindows : public testing::Test {
protected:
    // Writes the type straight into the startup state, so a test can choose the dialect without a
    // handshake.
    void serve(int32_t type) { ds_startup().server_type = type; }

    DispatchedLink link;
};

TEST_F(MainWindows, TellWhoTheUserOfAWindowsClientIs) {
    serve(kDsServerWindows);
    const std::optional<DisplayPort::WindowsClient> client = link.port.windows_client();
    ASSERT_TRUE(client);
    EXPECT_EQ(client->user_text, log_get_pset());
    EXPECT_THAT(client->user_text, testing::MatchesRegex(".*@.*:[0-9]+"));
    EXPECT_EQ(client->address, ds_display_host());
    for (const int32_t other : {kDsServerKx, kDsServerKa, kDsServerWeb, kDsServerNone}) {
        serve(other);
        EXPECT_FALSE(link.port.windows_client()) << other;
    }
}

// The two dialects differ in the request, CreateMainWindow for one and CreateObject for the other,
// but draw their object ids from one counter.
TEST_F(MainWindows, TakeConsecutiveIdsInEitherDialect) {
    serve(kDsServerKa);
    const int32_t first = ds_create_main_window(5, 6, "a", 1, 1);
    serve(kDsServerKx);
    const ds_mwindow_geometry placement{.position = std::pair(10, 20), .iconic = 1, .display = 3};
    // Only the second window gets a placement: its position becomes DsNx=10 and DsNy=20, and its
    // display DsNdisplay=3. The first goes without one, so its request has no position, and iconic
    // and display are 0.
    const int32_t second = ds_create_main_window(5, 6, "b", 2, 0, &placement);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(ds_next_object_id(), second + 1);
    const std::string ids[] = {std::to_string(first), std::to_string(second)};
    EXPECT_THAT(requests(link),
                ElementsAre("CreateMainWindow process=5 object=" + ids[0] +
                                " DsNiconic=0 DsNtitle=\"a\" DsNmode=1 DsNflags=1 DsNdisplay=0 DsNprocessGroup=6",
                            "CreateObject process=5 object=" + ids[1] +
                                " DsNobjectType=2 DsNx=10 DsNy=20 DsNiconic=1 DsNtitle=\"b\" DsNmode=2 DsNflags=0 "
                                "DsNdisplay=3 DsNprocessGroup=6"));
}

TEST_F(MainWindows, ASizeIsOneRequestForTheCharacterServer) {
    serve(kDsServerKa);
    // The flags go out unchanged, in decimal: 0x180 is 384. No mode has to be asked for first,
    // unlike with an object server.
    ds_set_main_window_size(5, 11, 0x180, 80, 25);
    EXPECT_THAT(requests(link),
                ElementsAre("ChangeMainWindow process=5 object=11 DsNtype=25 DsNflags=384 DsNwidth=80 DsNheight=25"));
}

TEST_F(MainWindows, ASizeForAnObjectServerFollowsTheWindowsMode) {
    serve(kDsServerKx);
    // Queued before the call, which asks for the window's mode and waits for the answer. With mode
    // 1, flags 0x180 send 80 and 25 as columns and rows; with mode 3, flags 0x28 send 640 as the
    // maximum width and leave out the 480.
    reply(link, DsMessageType::GetObject, 11, {"DsNmode=1"});
    ds_set_main_window_size(0, 11, 0x180, 80, 25);
    reply(link, DsMessageType::GetObject, 11, {"DsNmode=3"});
    ds_set_main_window_size(0, 11, 0x28, 640, 480);
    EXPECT_THAT(requests(link), ElementsAre("GetObject process=0 object=11 DsNmode=0",
                                            "ChangeObject process=0 object=11 DsNcolumns=80 DsNrows=25",
                                            "GetObject process=0 object=11 DsNmode=0",
                                            "ChangeObject process=0 object=11 DsNmaxWidth=640"));
    // An attribute of 0 stands for a height that is not sent.
    EXPECT_EQ(ds_mwindow_height_attr(3, 0x28), 0) << "0x28 selects the widths only";
}

TEST_F(MainWindows, NoSizeIsSentWhenTheModeIsRefused) {
    serve(kDsServerKx);
    dspeer::Message refusal{.message_class = dspeer::kRequestError, .type = 25, .object = 11};
    // The refusal already lies on the pipe when the mode is asked for. Without a mode there is no
    // telling which attributes would carry the size, so the question stays the only request.
    link.feed_raw(encode_message(refusal, dspeer::TextMode::kPlain));
    ds_set_main_window_size(0, 11, 0x180, 80, 25);
    EXPECT_THAT(requests(link), ElementsAre("GetObject process=0 object=11 DsNmode=0"));
}

TEST_F(MainWindows, OnlyTheCharacterServerIsToldOfAChange) {
    serve(kDsServerKx);
    ds_change_main_window(5, 11, true);
    // An empty list is a real expectation here: the object server must get no request at all,
    // while the character server gets type 44 for true and 45 for false.
    EXPECT_THAT(requests(link), ElementsAre());
    serve(kDsServerKa);
    ds_change_main_window(5, 11, true);
    ds_change_main_window(5, 11, false);
    EXPECT_THAT(requests(link), ElementsAre("ChangeMainWindow process=5 object=11 DsNtype=44",
                                            "ChangeMainWindow process=5 object=11 DsNtype=45"));
}

TEST_F(MainWindows, AStatusFieldIsCountedFromTheRightInARightToLeftSession) {
    const test::Environment environment;
    // The table has to be in place before the locale is changed, as both names used below are
    // defined in it.
    environment.write("lib/tss_locale6.2",
                      "rtl: ISO88598, NULL; 0,250,33,0; 2,249,34,121; 1; 1, 1\nltr: ISO88591, NULL\n");
    serve(kDsServerKx);
    ASSERT_EQ(TSSchange_locale("rtl", nullptr), 0);
    ASSERT_TRUE(TSSlocale_is_bidi());
    // Field 1 goes out as field 3 while the locale runs from right to left, and as field 1 again
    // after the change to "ltr". Only the number is turned round; the text is sent as given.
    ds_set_status_field(5, 11, 1, "r");
    ASSERT_EQ(TSSchange_locale("ltr", nullptr), 0);
    ds_set_status_field(5, 11, 1, "l");
    EXPECT_THAT(requests(link), ElementsAre("SetStatusField process=5 object=11 DsNfieldNumber=3 DsNstring=\"r\"",
                                            "SetStatusField process=5 object=11 DsNfieldNumber=1 DsNstring=\"l\""));
}

TEST_F(MainWindows, AWaitingProcessAsksOnceAndTakesTheReplyWhenItComes) {
    serve(kDsServerKa);
    mir_process& process = *current_process();
    // Start at -1, a value that the reply does not carry, so that the 2 and 7 found later can only
    // have come from it.
    int32_t mode = -1, flags = -1;
    // The first call sends the question and returns 0. The second finds it still open and returns
    // 0 without asking again, which is why a single request is expected. Only after the reply does
    // a call return 1 and fill in mode and flags.
    EXPECT_EQ(ds_get_main_window_mode(0, 11, mode, flags), 0);
    EXPECT_EQ(ds_get_main_window_mode(0, 11, mode, flags), 0);
    EXPECT_THAT(requests(link), ElementsAre("GetMainWindow process=0 object=11 DsNtype=39"));
    reply(link, DsMessageType::GetMainWindow, 11, {"DsNmode=2", "DsNflags=7"});
    EXPECT_EQ(ds_get_main_window_mode(0, 11, mode, flags), 1);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(flags, 7);
    // Both flags must be gone once the answer is taken, or the process would still count as
    // waiting for input.
    EXPECT_EQ(process.cpu.flags & (CPU_RE_ENTRY | CPU_INPUT_WAIT), 0U);
    EXPECT_THAT(requests(link), ElementsAre());
}

TEST_F(MainWindows, TheScreenIsDumpedIntoTheCaller) {
    serve(kDsServerKx);
    reply(link, DsMessageType::GetObject, 11, {"DsNdata=\"ab\\x00c\"", "DsNrows=1", "DsNcolumns=4"});
    std::string data;
    int32_t rows = 0, columns = 0;
    EXPECT_EQ(ds_dump_screen(0, 11, 0, data, 4, rows, columns), 1);
    // The length is given because the data holds a NUL; built from the literal alone, the expected
    // string would end after "ab". Its 4 bytes are also the size that the request names.
    EXPECT_EQ(data, std::string("ab\0c", 4));
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(columns, 4);
    EXPECT_THAT(requests(link), ElementsAre("GetObject process=0 object=11 DsNdata=\"\" DsNwindow=0 DsNsize=4"));
}

TEST_F(MainWindows, AScreenDumpTakesNoMoreThanItAskedFor) {
    serve(kDsServerKa);
    // Six bytes come for a request of 4, so the caller gets "abcd" and the rest is cut off.
    reply(link, DsMessageType::GetMainWindow, 11, {"DsNdata=\"abcdef\""});
    std::string data;
    int32_t rows = 0, columns = 0;
    EXPECT_EQ(ds_dump_screen(0, 11, 0, data, 4, rows, columns), 1);
    EXPECT_EQ(data, "abcd");
    EXPECT_THAT(requests(link), ElementsAre("GetMainWindow process=0 object=11 DsNtype=23 DsNobject=0 DsNsize=4"));
}

TEST_F(MainWindows, AChildOfADebuggedProcessIsShownInTheDebuggersWindow) {
    serve(kDsServerWindows);
    mir_process& creator = *link.vm.machine.root;
    ds_process_windows& windows = creator.extension<ds_process_windows>();
    windows.main_window = 11;
    windows.window = 12;
    windows.display = 7;
    // The creator belongs to the fixture and outlives this local debugger, so its pointer has to
    // be cleared before the test ends.
    test::ActiveDebugger debugger;
    creator.debugger = &debugger;
    // Lets a new child inherit from the creator, and returns its main window with the LinkObject
    // requests alone, since other requests may be sent along the way. Reading them empties the
    // record for the next child.
    const auto links_of_a_child = [&](int32_t pid) {
        mir_process child(pid, "child");
        link.port.inherit_windows(child, creator, "child");
        std::vector<std::string> links;
        for (const std::string& request : requests(link)) {
            if (request.starts_with("LinkObject")) links.push_back(request);
        }
        return std::pair(child.extension<ds_process_windows>().main_window, links);
    };
    // Until the debugger has its window, the child takes its creator's main window, and nothing more.
    EXPECT_EQ(links_of_a_child(20),
              std::pair(11, std::vector<std::string>{"LinkObject process=1 object=11 DsNprocess=20"}));
    // With a window of its own the debugger takes precedence: the child gets 40 in place of the
    // creator's 11, and still only one link.
    debugger.main_window = 40;
    EXPECT_EQ(links_of_a_child(21),
              std::pair(40, std::vector<std::string>{"LinkObject process=1 object=40 DsNprocess=21"}));
    creator.debugger = nullptr;
    // Without a debugger the child is linked to all three of the creator's objects, in the order
    // main window 11, window 12, display 7.
    EXPECT_EQ(links_of_a_child(22),
              std::pair(11, std::vector<std::string>{"LinkObject process=1 object=11 DsNprocess=22",
                                                     "LinkObject process=1 object=12 DsNprocess=22",
                                                     "LinkObject process=1 object=7 DsNprocess=22"}));
}

TEST_F(MainWindows, TheDebuggersOwnWindowsGetAGroupThatLastsUntilItIsDestroyed) {
    serve(kDsServerWindows);
    mir_process& process = *link.vm.machine.root;
    // Discards whatever was sent so far, so that the comparison below sees only the requests made
    // for the group.
    static_cast<void>(requests(link));
    const std::array<int32_t, 2> windows = {40, 41};
    // The group's id is not fixed, so the expected requests are built from the id returned. Each
    // of the two windows gets a ChangeObject of its own.
    const int32_t group = ds_debugger_screen().new_group(process, windows);
    ASSERT_NE(group, 0);
    EXPECT_NE(ds_find_pgrp(group), nullptr);
    const std::string assigned = " DsNprocessGroup=" + std::to_string(group);
    EXPECT_THAT(requests(link), ElementsAre("ChangeObject process=0 object=40" + assigned,
                                            "ChangeObject process=0 object=41" + assigned));
    ds_debugger_screen().destroy_group(process, group);
    EXPECT_EQ(ds_find_pgrp(group), nullptr);
}

TEST_F(MainWindows, TheGroupOfTheDebuggersWindowsIsNoneThatAProcessLeads) {
    serve(kDsServerWindows);
    mir_process& process = *link.vm.machine.root;
    std::vector<int32_t> led;
    // Takes 40 process ids in a row and makes each the leader of a group. An id picked for the
    // debugger's windows without regard to these would be likely to clash with one of them.
    for (int i = 0; i < 40; ++i) {
        led.push_back(link.vm.machine.next_process_id());
        ASSERT_NE(ds_get_pgrp(led.back(), led.back()), nullptr);
    }
    const std::array<int32_t, 1> windows = {40};
    const int32_t group = ds_debugger_screen().new_group(process, windows);
    ASSERT_NE(group, 0);
    EXPECT_THAT(led, testing::Not(testing::Contains(group)));
    EXPECT_EQ(ds_find_pgrp(group)->references, 1);
    // The clash must not come later either: the id is used up, so the next process gets a
    // different one.
    EXPECT_NE(link.vm.machine.next_process_id(), group) << "no process takes the group's id later";
    ds_debugger_screen().destroy_group(process, group);
    // No process was started for these ids, so none will end and take its group along; they are
    // removed by hand.
    for (const int32_t id : led) destroy_process_group(id);
}

TEST(ScreenText, DrawsBoxesAndHighlightsAndDropsControls) {
    // Box bytes become +, - and |, and blanks between 8C and 8B show as #. An escape goes together
    // with the character after it, and other control bytes vanish. In the last row a doubled
    // newline gives one, while a newline followed by a carriage return gives none, hence
    // "twothree". The third literal is split because \x1B would otherwise take the A as a further
    // hex digit.
    const struct {
        std::string_view contents;
        std::string_view text;
    } cases[] = {
        {"\x80\x88\x81\n\x89 \x89\n", "+-+\n| |\n"},
        {"a\x8C  \x8B b", "a## b"},
        {"\x1B"
         "Ax\x01y\x9Fz",
         "xyz"},
        {"one\n\ntwo\n\rthree", "one\ntwothree"},
    };
    for (const auto& [contents, text] : cases) EXPECT_EQ(ds_screen_text(contents), text) << contents;
}

TEST_F(MainWindows, AStatusFieldIsNumberedFromTheLeft) {
    ds_set_status_field(5, 11, 1, "ready");
    EXPECT_THAT(requests(link), ElementsAre("SetStatusField process=5 object=11 DsNfieldNumber=1 DsNstring=\"ready\""));
}

TEST(Startup, TheReplyToInitServerFillsWhatItCarries) {
    DispatchedLink link;
    DsStartupState& state = ds_startup();
    // Filled with 9 so that values the reply leaves untouched can be told from those it sets.
    state.server_values.fill(9);
    state.connection_kind = 0;
    // The length of 5 includes the terminating NUL, up to which the acknowledgement is read.
    link.feed_raw(std::string("O.K.", 5));
    reply(link, DsMessageType::InitServer, 0, {"DsNserverType=3", "DsNshortArray=[1,-2,3]", "DsNflags=16"});
    ASSERT_EQ(ds_init_server(*current_process()), 1);
    std::array<int32_t, 9> info{};
    EXPECT_EQ(ds_server_info(info), 3);
    // The type comes first, then seven server values, then the flags. The reply names three
    // values, 1, -2 and 3, so the other four keep their 9.
    EXPECT_THAT(info, ElementsAre(3, 1, -2, 3, 9, 9, 9, 9, 16));
    EXPECT_FALSE(ds_display_host().empty()) << "the local host's name";
    EXPECT_FALSE(state.program_id);
    EXPECT_TRUE(ds_link_up());

    // Without a type or flags both are 0; the values it does not name stay, and no more than nine are given.
    link.feed_raw(std::string("O.K.", 5));
    // Only the first server value is replaced, 1 by 4, while -2 and 3 stay from the reply before.
    reply(link, DsMessageType::InitServer, 0, {"DsNshortArray=[4]", "DsNprogId=\"peer\""});
    ASSERT_EQ(ds_init_server(*current_process()), 1);
    std::array<int32_t, 10> more;
    more.fill(-7);
    EXPECT_EQ(ds_server_info(more), 0);
    // Ten places are offered and nine are filled, so the last keeps its -7.
    EXPECT_THAT(more, ElementsAre(0, 4, -2, 3, 9, 9, 9, 9, 0, -7));
    EXPECT_EQ(state.program_id, "peer");
}

TEST(Startup, TheDisplayHostIsTheNameInTheReplyOrElseThisHostsName) {
    // Longer than a host name may be here: of the 40 characters 31 are kept. This host's own name
    // is cut to the same length.
    const std::string long_name(40, 'h');
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"DsNserverType=2", "DsNname=\"dsp1\""}, "dsp1"},
        {{"DsNserverType=2", "DsNname=\"" + long_name + "\""}, long_name.substr(0, 31)},
        // A connection's socket that has no address to give: the local host.
        {{"DsNserverType=2"}, (*platform::host_name()).substr(0, 31)},
    };
    for (const auto& [attributes, host] : cases) {
        DispatchedLink link;
        ds_startup().connection_kind = static_cast<int32_t>(DsConnectionKind::kPipe);
        link.feed_raw(std::string("O.K.", 5));
        reply(link, DsMessageType::InitServer, 0, attributes);
        ASSERT_EQ(ds_init_server(*current_process()), 1);
        EXPECT_EQ(ds_display_host(), host);
    }
}

TEST(Startup, ClosingWithinTenSecondsOfTheStartWaitsTwoSecondsMore) {
    using std::chrono::seconds;
    ::setenv("TARV_SKIP_PAUSES", "1", 1);
    // A plain machine without TestLink, as the output has to be a real pipe that can still be read
    // after the close has dropped the link.
    const test::TestMachine vm;
    // The close takes 5 seconds for a link started 60 seconds ago and 7 for one started just now.
    // TARV_SKIP_PAUSES is set and must not shorten either.
    for (const auto& [started_ago, waited] : {std::pair(0, seconds(7)), std::pair(60, seconds(5))}) {
        // The client's end of the output outlives the link, which the close drops.
        platform::Pipe input = std::move(*platform::make_pipe());
        platform::Pipe output = std::move(*platform::make_pipe());
        ds_reset_link();
        ds_attach_streams({sdopen(input.read_end.release(), "r"), sdopen(output.write_end.release(), "w")}, {}, false);
        DsStartupState& state = ds_startup();
        state.status = DsLinkStatus::kUp;
        state.start_time = al_now() - started_ago;
        // A monotonic clock, so that a change of the system's time during the wait cannot spoil
        // the measurement.
        const auto before = platform::monotonic_time();
        ds_close_server();
        const auto taken = platform::monotonic_time() - before;
        EXPECT_GE(taken, waited) << started_ago;
        // With a margin of one second the 5-second case must end before 6, so it cannot pass by
        // waiting the full 7.
        EXPECT_LT(taken, waited + seconds(1)) << started_ago;
        EXPECT_EQ(state.status, DsLinkStatus::kClosed);

        std::string bytes(64, '\0');
        // read returns -1 on failure; raising that to 0 gives an empty string, where the cast
        // alone would ask resize for an enormous size.
        bytes.resize(static_cast<size_t>(std::max<ssize_t>(::read(output.read_end.number(), bytes.data(), 64), 0)));
        std::string fault;
        const std::optional<dspeer::Decoded> sent = decode_message(bytes, dspeer::TextMode::kPlain, fault);
        ASSERT_TRUE(sent) << fault;
        EXPECT_EQ(format_message(sent->message), "CloseServer process=0 object=0");
        EXPECT_EQ(sent->size, bytes.size()) << "nothing else was sent";
    }
}

TEST(Startup, InputThatIsNotTheReplyDoesNotShortenTheWaitForIt) {
    DispatchedLink link;
    ds_startup().connection_kind = 0;
    link.feed_raw(std::string("O.K.", 5));
    // More messages than the handshake has attempts, each waking its wait, and then the reply.
    std::thread client([&link] {
        for (int i = 0; i < 150; ++i) {
            link.feed("9A EA 00 07");
            // The pause spreads the messages out, so that the runtime can wake for them one by
            // one. With 150 of them the reply comes no sooner than 300 milliseconds after the
            // start.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        reply(link, DsMessageType::InitServer, 0, {"DsNserverType=2"});
    });
    const int answered = ds_init_server(*current_process());
    // Joined before anything else, because the thread writes into link, and a std::thread
    // destroyed while still joinable ends the program.
    client.join();
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(ds_server_type(), kDsServerKa);
}

TEST(Startup, AReplyReadTogetherWithOtherInputIsTakenWithoutWaiting) {
    DispatchedLink link;
    ds_startup().connection_kind = 0;
    link.feed_raw(std::string("O.K.", 5));
    // A slow reader finds them all at once: each synchronization ends a reading, and the rest, the reply among them,
    // waits in the stream's buffer, not on the pipe.
    for (int i = 0; i < 150; ++i) link.feed("9A EA 00 07");
    reply(link, DsMessageType::InitServer, 0, {"DsNserverType=2"});
    // Nothing more is fed from here on, so a handshake that looked only at the pipe would have
    // nothing left to wake it.
    EXPECT_EQ(ds_init_server(*current_process()), 1);
    EXPECT_EQ(ds_server_type(), kDsServerKa);
}

TEST(Startup, ARefusalEndsWithANewlineAndIsSentOnce) {
    TestLink link;
    // Refusals are plain text and not framed messages. Without this the destructor would try to
    // decode them and fail the test.
    link.bare_values = true;
    ds_startup().refused = false;
    // The format yields an empty text, so a standard one is sent instead: 22 characters with the
    // newline, and a NUL. The second refusal leaves no trace, because the first has set the
    // refused flag.
    DsSendNAck("%s", "");
    DsSendNAck("again");
    EXPECT_EQ(test::bytes(link.sent()), std::string("ERROR (empty message)\n", 23));
    // Clearing the flag is what allows another refusal to be sent.
    ds_startup().refused = false;
    DsSendNAck("no %s", "entry");
    EXPECT_EQ(test::bytes(link.sent()), std::string("no entry\n", 10));
}

TEST(Startup, TheConnectionsAcknowledgementsAreTheHandshakes) {
    TestLink link;
    link.bare_values = true;
    EXPECT_EQ(DsSendAck(), 0);
    EXPECT_EQ(test::bytes(link.sent()), std::string("O.K.", 5));
    // The answer is read up to its NUL, and what follows is the next message.
    link.feed_raw(std::string("fine", 5));
    link.feed("9A EA 00 07");
    DsReadAck();
    EXPECT_EQ(link.dispatch(), kDsSynchronize);
}

TEST(ShellPrint, StartsItsProgramInAMainWindowOfItsOwnOnBehalfOfTheFirstProcess) {
    DispatchedLink link;
    ds_startup().server_type = kDsServerKa;
    test::Assembler program;
    // An empty main is enough, as the test looks only at how the program is started.
    program.function("main", {});
    const std::string path = link.vm.install("shown", program.image());
    const mir_process& root = *link.vm.machine.root;
    const mir_process* const before = current_process();

    EXPECT_TRUE(shell_print(path, "a message"));
    // The work is done on behalf of the first process, but whichever process was current before
    // has to be current again afterwards.
    EXPECT_EQ(current_process(), before);
    const std::string title = " DsNtitle=\"" + path + "\"";
    // Other requests may be sent as well, so only these three are required and their order is left
    // open. Window 11 is created for process 1 and then moved to group 2, that of the new process.
    EXPECT_THAT(requests(link), testing::IsSupersetOf(std::vector<std::string>{
                                    "CreateMainWindow process=1 object=11 DsNiconic=0" + title +
                                        " DsNmode=1 DsNflags=1 DsNdisplay=0 DsNprocessGroup=1",
                                    "ChangeMainWindow process=2 object=11 DsNtype=43 DsNprocessGroup=2",
                                    "DestroyWindow process=1 object=11"}));
    EXPECT_EQ(root.pid, 1);
    const mir_process* const shown = find_process(2);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->group, 2);
    EXPECT_THAT(shown->argv, ElementsAre("a message"));

    // The window is created before the program turns out to be absent, so id 12 is used up and the
    // last request has to destroy that window again.
    EXPECT_FALSE(shell_print(link.vm.environment.path("absent"), "x"));
    const std::vector<std::string> failed = requests(link);
    ASSERT_FALSE(failed.empty());
    EXPECT_THAT(failed.front(), testing::StartsWith("CreateMainWindow process=1 object=12"));
    EXPECT_EQ(failed.back(), "DestroyWindow process=1 object=12");
}

}  // namespace
}  // namespace tarv
