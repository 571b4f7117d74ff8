/*
 * Tests the service nodes and their watcher against a replaced service library, so that no real
 * service is touched. The fixture swaps the library's function pointers for counting fakes; a case
 * sets the state that they answer, calls a node or hands the watcher a tick, and then compares
 * calls, images and boxes. No thread runs the ticks, which makes the number of queries exact. The
 * library is shared by the whole process, so the fixture saves it first and puts it back at the
 * end.
 */
#include <gmock/gmock.h>

#include "console/computer_node.h"
#include "console/environment_node.h"
#include "console/root_node.h"
#include "console/service_library.h"
#include "console/service_node.h"
#include "console/snap_in.h"
#include "recording_console.h"
#include "support/environment.h"
#include "support/shared_memory_server.h"

namespace tarv::console {
namespace {

/// The service library's control, answering what the case sets and counting the calls.
struct FakeStates {
    // Static, because the library calls plain function pointers that carry no object. The values
    // therefore outlive a case, and the fixture resets them for the next one.
    static inline int state = 0;
    static inline int queries = 0;
    static inline int starts = 0, stops = 0, removals = 0, stop_wait = -1;
    static inline int stop_error = 0;
    static inline std::string dependents;  // display names, each ended by a NUL
    static int query(const char*, int* answer) {
        ++queries;
        *answer = state;
        return 0;
    }
    static int start(const char*) {
        ++starts;
        return 0;
    }
    static int stop(const char*, int wait) {
        ++stops;
        // Keeps the wait argument of the latest call. It starts at -1, a value no case expects, so
        // a stop that was never sent cannot pass for one with or without waiting.
        stop_wait = wait;
        return stop_error;
    }
    static int remove(const char*) {
        ++removals;
        return 0;
    }
    static int list(const char*, int, char* names, int* names_size, char* displays, int* displays_size) {
        if (dependents.empty()) {
            *names_size = *displays_size = 0;
            // With no dependents the answer is -1 and both sizes are 0, so a caller can tell this
            // from a list that it has to read.
            return -1;
        }
        std::copy(dependents.begin(), dependents.end(), names);
        std::copy(dependents.begin(), dependents.end(), displays);
        *names_size = *displays_size = static_cast<int>(dependents.size());
        // One NUL ends each name, so their number is the number of services: "A Sample test" with
        // its NUL gives 1 and a size of 14.
        return static_cast<int>(std::count(dependents.begin(), dependents.end(), '\0'));
    }
};

class Watcher : public testing::Test {
protected:
    Watcher() {
        FakeStates::state = FakeStates::queries = FakeStates::starts = FakeStates::stops = FakeStates::removals = 0;
        FakeStates::stop_wait = -1;
        FakeStates::stop_error = 0;
        FakeStates::dependents.clear();
        // A reference to the library of the whole process. The members are built before this body
        // runs, so saved_ already holds the original pointers when they are replaced here.
        ServiceLibrary& library = service_library();
        library.state = FakeStates::query;
        library.start = FakeStates::start;
        library.stop = FakeStates::stop;
        library.remove = FakeStates::remove;
        library.dependents = FakeStates::list;
    }

    /// A failed installation of the node, which leaves it aiming at the stopped state.
    void aim_at_stopped() {
        (void)node_.install(snap_in_);
        // The target makes the cases below work: the watcher counts as finished once the service
        // reaches it. The query counter is then cleared, so that a case counts its own ticks only.
        ASSERT_EQ(node_.target_state(), service_state::kStopped);
        FakeStates::queries = 0;
    }
    // Puts back the whole library, and with it the functions that single cases replaced by lambdas
    // of their own.
    ~Watcher() override { service_library() = saved_; }

    /// One tick as the main thread handles it; the image that the node shows afterwards.
    int32_t tick() {
        // Called directly, without the watcher's timer or a post, so one call is exactly one step
        // of the animation.
        watcher_->apply(snap_in_);
        return node_.scope_item().image;
    }

    const tarv::test::Environment environment_;
    const ServiceLibrary saved_ = service_library();
    test::RecordingConsole console_;  // outlives the snap-in, which frees its notification handle
    TarvManSnapIn snap_in_;
    SharedMemoryNode node_{nullptr, "shop"};
    PostOffice office_;
    // Declared last, because its constructor needs the node and the office, which must already
    // exist; it is also the first of them to be released.
    std::shared_ptr<ServiceWatcher> watcher_ = std::make_shared<ServiceWatcher>(node_, nullptr, office_);
};

TEST_F(Watcher, ShowsTheFourFramesWhilePendingAndAsksAtTheLastOfThem) {
    aim_at_stopped();
    FakeStates::state = service_state::kStartPending;
    // The pending state starts at frame 18 and the same tick moves on to 19, so 18 itself is first
    // seen when the frames come round again at the fourth tick.
    EXPECT_EQ(tick(), 19) << "the new state shows the first frame, and the tick the next";
    EXPECT_EQ(FakeStates::queries, 1);
    EXPECT_EQ(tick(), 20);
    EXPECT_EQ(tick(), 21);
    EXPECT_EQ(FakeStates::queries, 1) << "not asked while a frame before the last is shown";
    // The node showed 21, the last frame, so this tick asks for the state. It is still pending,
    // and the images start over at 18.
    EXPECT_EQ(tick(), 18);
    EXPECT_EQ(FakeStates::queries, 2);
    EXPECT_FALSE(watcher_->finished());

    for (int frame = 19; frame <= 21; ++frame) EXPECT_EQ(tick(), frame);
    FakeStates::state = service_state::kStopped;
    // The loop above used up the frames to 21 without a query. This tick asks, finds the stopped
    // state that was aimed at and ends the watch, which makes the third query.
    EXPECT_EQ(tick(), 12) << "the target is reached: the image of the state, not another frame";
    EXPECT_EQ(FakeStates::queries, 3);
    EXPECT_TRUE(watcher_->finished());
}

TEST_F(Watcher, AsksAtEveryTickWhileTheServiceSitsInAnotherStableState) {
    aim_at_stopped();
    FakeStates::state = service_state::kRunning;
    for (int ticks = 1; ticks <= 3; ++ticks) {
        // Running is not the target, but it has no frames to play either. With no last frame to
        // wait for, each tick asks, and the count of queries equals the count of ticks.
        EXPECT_EQ(tick(), 11);
        EXPECT_EQ(FakeStates::queries, ticks);
    }
    EXPECT_FALSE(watcher_->finished());
}

TEST_F(Watcher, StartsNoRunningServiceAndStopsNoStoppedOne) {
    FakeStates::state = service_state::kRunning;
    // Counts as a success: the service is already where the call would take it. The node asks for
    // the state first and sends nothing, as the sum of the counters shows.
    EXPECT_EQ(node_.start(snap_in_), 0);
    FakeStates::state = service_state::kStopped;
    EXPECT_EQ(node_.stop(snap_in_, false), 0);
    EXPECT_EQ(FakeStates::starts + FakeStates::stops, 0);
    EXPECT_EQ(node_.target_state(), service_state::kNone) << "no target is set";
    EXPECT_FALSE(node_.watching());
}

TEST_F(Watcher, RemovesARunningServiceOnlyOnceItsWaitedStopSucceeded) {
    FakeStates::state = service_state::kRunning;
    // Lets the node learn that the service runs, as the fake changes its answer without telling
    // anyone.
    node_.refresh_state(snap_in_);
    FakeStates::stop_error = 1053;
    // The removal first stops the service and waits for it, which the 1 in stop_wait shows. When
    // that stop fails, the service is left installed.
    EXPECT_EQ(node_.remove(snap_in_), 1) << "a failed stop";
    EXPECT_EQ(FakeStates::stop_wait, 1);
    EXPECT_EQ(FakeStates::removals, 0);

    // The length is given because a string made from the literal alone would end before the NUL:
    // 13 characters and the NUL make 14.
    FakeStates::dependents = std::string("A Sample test\0", 14);
    EXPECT_EQ(node_.remove(snap_in_), 1) << "running dependents";
    EXPECT_EQ(node_.stop(snap_in_, false), 1);
    // Still the one stop from the failed attempt above. The dependents are looked at before a stop
    // is sent, in remove as well as in stop.
    EXPECT_EQ(FakeStates::stops, 1) << "no stop is sent past running dependents";
    EXPECT_EQ(FakeStates::removals, 0);
    EXPECT_EQ(node_.target_state(), service_state::kNone);

    FakeStates::dependents.clear();
    FakeStates::stop_error = 0;
    EXPECT_EQ(node_.remove(snap_in_), 0);
    EXPECT_EQ(FakeStates::stops, 2);
    EXPECT_EQ(FakeStates::removals, 1);
}

TEST_F(Watcher, OffersTheInstallationOfAPausedServiceAsOfOneNotInstalled) {
    FakeStates::state = 7;
    const auto greyed = [&](int32_t command) {
        uint32_t flags = 0;
        node_.update_menu_state(snap_in_, command, flags);
        // Both flags are required, so an entry that is only disabled or only grayed does not count
        // as greyed.
        return flags == (menu_flag::grayed | menu_flag::disabled);
    };
    EXPECT_FALSE(greyed(command::kInstallService));
    EXPECT_FALSE(greyed(command::kServiceDetails));
    for (const int32_t command : {command::kStartService, command::kStopService, command::kRemoveService}) {
        EXPECT_TRUE(greyed(command)) << command;
    }
    EXPECT_TRUE(node_.update_toolbar_button(snap_in_, command::kInstallService, ButtonState::enabled));
    EXPECT_TRUE(node_.update_toolbar_button(snap_in_, command::kRemoveService, ButtonState::indeterminate));
    // The call answers whether the button has the asked state. The remove button is shown as
    // indeterminate, so it is not hidden.
    EXPECT_FALSE(node_.update_toolbar_button(snap_in_, command::kRemoveService, ButtonState::hidden));
    EXPECT_EQ(node_.image(), 13) << "the not-installed image";
    EXPECT_EQ(state_text(7), "Not installed");
}

TEST_F(Watcher, ReportsAFailedRenameBeforeTheServicesAreInstalledAgain) {
    ServiceLibrary& library = service_library();
    // Writes a path that exists on the system and answers 1 for success, so that the node gets as
    // far as installing. A lambda without captures turns into the plain function pointer that the
    // library holds.
    library.service_path = [](int, const char*, char* path, int size, const char*, int) {
        return std::snprintf(path, static_cast<size_t>(size), "/bin/sh") > 0 ? 1 : 0;
    };
    library.install = [](const char*, const char*, const char*, const char*, int, const char*, const char*) {
        return 1073;
    };
    // The 0 is the failure here: it leads to the box about the failed rename, while the 0 of the
    // start and stop functions means success.
    library.rename_environment = [](const char*, const char*, int) { return 0; };
    test::RecordingConsole& console = console_;
    console.snap_in = &snap_in_;
    ASSERT_EQ(snap_in_.initialize(console), Result::ok);
    EnvironmentNode node(nullptr, "shop", 2, 0);
    FakeStates::state = service_state::kStopped;
    console.boxes.clear();  // the warning of a computer without environments

    // No answer is queued, so the confirmation gets yes and the rename goes ahead. Its failure is
    // reported first, then the services are installed again, and the failing install adds one box
    // for each of the two.
    EXPECT_EQ(node.on_rename(snap_in_, "moved", true), Result::no);
    ASSERT_EQ(console.boxes.size(), 4u) << console.boxes.back().caption;
    EXPECT_EQ(console.boxes[0].caption, "Confirm Operation");
    EXPECT_EQ(console.boxes[1].caption, "QRV operation failed");
    EXPECT_EQ(console.boxes[1].text, "Rename of the QRV has failed");
    for (size_t box = 2; box < 4; ++box) EXPECT_EQ(console.boxes[box].caption, "Failed to install the service");
    // A rename that failed must leave the node under its old name.
    EXPECT_EQ(node.display_name(), "shop");
}

TEST_F(Watcher, StartsAnEnvironmentsSharedMemoryFirstAndStopsItLast) {
    // Static, so that the lambdas below can reach it without a capture, which a function pointer
    // does not allow. It is cleared because its content would survive a repeated run of the case.
    static std::vector<std::string> order;
    order.clear();
    ServiceLibrary& library = service_library();
    library.service_path = [](int, const char*, char* path, int size, const char*, int) {
        return std::snprintf(path, static_cast<size_t>(size), "/bin/sh") > 0 ? 1 : 0;
    };
    library.start = [](const char* name) {
        order.emplace_back(name);
        return 0;
    };
    library.stop = [](const char* name, int) {
        order.emplace_back(name);
        return 0;
    };
    EnvironmentNode node(nullptr, "shop", 2, 0);
    bool handled = false;
    FakeStates::state = service_state::kStopped;
    EXPECT_EQ(node.process_command(command::kStartQrv, handled, snap_in_, ItemType::scope), Result::ok);
    // The fake state does not follow the starts. It has to be set to running by hand, or the nodes
    // would take the services for stopped and send no stop.
    FakeStates::state = service_state::kRunning;
    EXPECT_EQ(node.process_command(command::kStopQrv, handled, snap_in_, ItemType::scope), Result::ok);
    EXPECT_TRUE(handled);
    EXPECT_THAT(order, testing::ElementsAre("TarvSharedMemory shop", "TarvJobDaemon shop", "TarvJobDaemon shop",
                                            "TarvSharedMemory shop"));
}

TEST_F(Watcher, StopsAllServicesOfTheComputerWithEachJobDaemonBeforeItsSharedMemory) {
    static std::vector<std::string> order;
    order.clear();
    ServiceLibrary& library = service_library();
    library.service_path = [](int, const char*, char* path, int size, const char*, int) {
        return std::snprintf(path, static_cast<size_t>(size), "/bin/sh") > 0 ? 1 : 0;
    };
    library.stop = [](const char* name, int) {
        order.emplace_back(name);
        return 0;
    };
    // Comes before initialize, so that the tree built there contains the environment whose
    // services are to be stopped.
    tarv::test::register_environment(environment_);
    TarvManSnapIn snap_in;
    console_.snap_in = &snap_in;
    ASSERT_EQ(snap_in.initialize(console_), Result::ok);
    FakeStates::state = service_state::kRunning;
    bool handled = false;
    EXPECT_EQ(snap_in.root().computer().process_command(32771, handled, snap_in, ItemType::scope), Result::ok);
    EXPECT_TRUE(handled);
    ASSERT_FALSE(console_.boxes.empty());
    EXPECT_EQ(console_.boxes.back().caption, "Confirm Operation");
    const std::string environment = tarv::test::kEnvironmentName;
    // The service that belongs to no environment goes first, then the environment's job daemon,
    // and its shared memory last.
    EXPECT_THAT(order, testing::ElementsAre("TarvLogicService", "TarvJobDaemon " + environment,
                                            "TarvSharedMemory " + environment));
    // The local snap-in ends with this case, so the console is pointed back at the fixture's own,
    // which lives longer.
    console_.snap_in = &snap_in_;
}

TEST_F(Watcher, TakesAnotherEnvironmentWithOrWithoutANewTypeText) {
    // Without a type text only the environment part of both names changes. The call below also
    // replaces the type, which changes the display name but leaves the service name's first part
    // as it was.
    node_.set_environment(snap_in_, "moved");
    EXPECT_EQ(node_.service_name(), "TarvSharedMemory moved");
    EXPECT_EQ(node_.display_name(), "Zelto Halden Shared Memory moved");
    node_.set_environment(snap_in_, "again", "Shared memory");
    EXPECT_EQ(node_.service_name(), "TarvSharedMemory again");
    EXPECT_EQ(node_.display_name(), "Shared memory again");
    EXPECT_EQ(node_.type_name(), "Shared memory");
    EXPECT_EQ(node_.environment(), "again");
}

}  // namespace
}  // namespace tarv::console
