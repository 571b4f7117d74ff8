/*
 * Checks the version page of an environment's sheet: which programs and libraries it lists, what
 * stands in each column, and how a process affinity gets from the dialog into the registry, the
 * list and a restarted server. The fixture pins the time zone, so that the expected times can be
 * worked out from UTC. The cases set up registry and files before they show the page, because the
 * list is filled at that time. The last case installs a real service, which it has to stop and
 * remove again.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include <sched.h>

#include "console/pages/version_page.h"
#include "env/settings/registry.h"
#include "platform/file.h"
#include "platform/service_control.h"
#include "sheet_fixture.h"

namespace tarv::console {
namespace {

using testing::ElementsAre;

constexpr int32_t kList = VersionPage::kList;
// Menu command numbers of the service node. The first three go through run, which waits for the
// resulting state; the removal is sent directly, as there is no state left to wait for.
constexpr int32_t kInstall = 32780, kStart = 32785, kStop = 32773, kRemove = 32782;

/// The processors on which a process may run, as a mask.
uint64_t affinity_of(int process) {
    cpu_set_t processors;
    CPU_ZERO(&processors);
    // Process 0 stands for the caller itself, which lets the cases compare a server with this
    // process. A failed query gives 0, a mask that no running process can have.
    if (::sched_getaffinity(process, sizeof processors, &processors) != 0) return 0;
    uint64_t mask = 0;
    for (int processor = 0; processor < 64; ++processor) {
        // Processor n sets bit n, so processors 0 and 1 give 0b11. Processors from 64 on do not
        // fit the mask and are left out.
        if (CPU_ISSET(processor, &processors)) mask |= uint64_t{1} << processor;
    }
    return mask;
}

class VersionSheet : public SheetTest {
protected:
    // Remembers the zone before it is replaced. Tokyo has no daylight saving time, so its distance
    // from UTC is the same nine hours all year.
    VersionSheet() {
        const char* zone = std::getenv("TZ");
        zone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "Asia/Tokyo", 1);
        ::tzset();
    }
    ~VersionSheet() override {
        // An unset variable is not the same as an empty one, so the optional decides whether the
        // old text is put back or the variable is removed. Without this the zone would leak into
        // later cases of the process.
        zone_ ? ::setenv("TZ", zone_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

    // The pointer leads into the page's own rows, so it holds only until the list is filled again.
    // Null means that no row has this name.
    const std::vector<std::string>* row_of(test::RecordedPage& page, std::string_view name) {
        for (const auto& row : page.control(kList).rows) {
            if (row.at(0) == name) return &row;
        }
        return nullptr;
    }

    /// Runs a command of the shared memory service's menu, then hands the watcher's ticks on until the service is in
    /// `state`.
    bool run(int32_t command, platform::ServiceState state) {
        // A node that is not found gives 0, and run then fails at once instead of waiting for a
        // state that cannot come.
        const Cookie shared_memory = node("Zelto Halden Shared Memory test");
        if (!shared_memory || snap_in->command(command, {shared_memory, ItemType::scope}) != Result::ok) return false;
        return tarv::test::eventually([&] {
            // Delivered on each try, since the watcher's ticks reach the snap-in only when the
            // test hands them on. The state itself is asked of the platform, not of the node.
            host.deliver_posts();
            return platform::service_status(kSharedMemory).state == state;
        });
    }

    // The name under which the platform knows the service; the node in the tree is found by its
    // longer display name.
    static constexpr const char* kSharedMemory = "TarvSharedMemory test";
    std::optional<std::string> zone_;
};

TEST_F(VersionSheet, ListsThePrograms_ThenTheLibraries_WithVersionWordSizeLocalTimeAndAffinity) {
    reg_set_env_name("test");
    ASSERT_TRUE(reg_set_process_affinity("lumrin", 0x3a));
    // Neither this file nor the library below can be read as a binary. Both must still get a row,
    // with an empty version and the type "unknown".
    environment.replace_program("notes", "not a program\n");
    environment.own_folder("shlib");
    environment.write("shlib/notes.so", "not a library\n");
    test::RecordedSheet* sheet = open_sheet("test");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->show(1));
    test::RecordedPage& page = sheet->page(1);
    EXPECT_THAT(page.control(kList).columns,
                ElementsAre(testing::Field(&ListColumn::title, "Name"), testing::Field(&ListColumn::title, "Version"),
                            testing::Field(&ListColumn::title, "Type"), testing::Field(&ListColumn::title, "Date/Time"),
                            testing::Field(&ListColumn::title, "Process Affinity")));

    const auto* lumrin = row_of(page, "lumrin");
    ASSERT_TRUE(lumrin);
    EXPECT_EQ((*lumrin)[1], "8.6.1.3");
    EXPECT_EQ((*lumrin)[2], "64-bit");
    EXPECT_EQ((*lumrin)[4], "3a");
    // The time of the file's last change in Tokyo, nine hours after UTC, without seconds.
    const auto status = platform::file_status(environment.path("bin/lumrin"));
    ASSERT_TRUE(status);
    const std::time_t modified = static_cast<std::time_t>(status->modified);
    std::tm utc{};
    ::gmtime_r(&modified, &utc);
    // Room for "HH:MM" and its NUL. At 20:05 UTC the hour is (20 + 9) % 24 = 5, so "05:05" is
    // expected; the remainder takes care of times past midnight in Tokyo.
    char expected[8];
    std::snprintf(expected, sizeof expected, "%02d:%02d", (utc.tm_hour + 9) % 24, utc.tm_min);
    // The space in front makes sure that the match starts at the hour, and matching the end rules
    // out seconds after the minutes.
    EXPECT_THAT((*lumrin)[3], testing::EndsWith(std::string(" ") + expected));

    const auto* notes = row_of(page, "notes");
    ASSERT_TRUE(notes);
    EXPECT_EQ((*notes)[1], "");
    EXPECT_EQ((*notes)[2], "unknown");

    // The libraries come after every program, and have no affinity.
    const auto& rows = page.control(kList).rows;
    const auto first_library =
        std::find_if(rows.begin(), rows.end(), [](auto& row) { return row.at(0).ends_with(".so"); });
    ASSERT_NE(first_library, rows.end());
    // Going on to the last row proves the order: a program listed after the first library would
    // fail the name check.
    for (auto row = first_library; row != rows.end(); ++row) {
        EXPECT_TRUE(row->at(0).ends_with(".so")) << row->at(0);
        EXPECT_EQ(row->at(4), "");
    }
    const auto* text = row_of(page, "notes.so");
    ASSERT_TRUE(text);
    EXPECT_EQ((*text)[1], "");
    EXPECT_EQ((*text)[2], "unknown");
    EXPECT_FALSE((*text)[3].empty()) << "its time still";
    const auto* tarvman = row_of(page, "tarvman.so");
    ASSERT_TRUE(tarvman);
    EXPECT_EQ((*tarvman)[2], "64-bit");
}

// The page is made in this program here, whose current environment the case can change.
TEST_F(VersionSheet, TheAffinitiesAreThePagesEnvironmentsWhicheverIsCurrent) {
    reg_set_env_name("test");
    ASSERT_TRUE(reg_set_process_affinity("lumrin", 0x3a));
    test::RecordedSheet sheet(host, "test");
    ASSERT_EQ(sheet.add_page(std::make_unique<VersionPage>(host.make_notify_handle(true), "test", kRegView64)),
              Result::ok);
    // Changed between making the page and showing it. If the page read the affinity of the current
    // environment, it would look in "other" and miss the 3a stored for "test".
    reg_set_env_name("other");
    ASSERT_TRUE(sheet.show(0));
    const auto* lumrin = row_of(sheet.page(0), "lumrin");
    ASSERT_TRUE(lumrin);
    EXPECT_EQ((*lumrin)[4], "3a");
    sheet.close();
}

TEST_F(VersionSheet, AnEnvironmentWithoutItsRootShowsOnlyTheColumns) {
    test::RecordedSheet* sheet = open_sheet("test");
    ASSERT_TRUE(sheet);
    // The root is taken away after the sheet has opened but before page 1 is shown, so the page
    // meets the gap when it fills its list.
    reg_set_string("test", "", "QRV", std::nullopt);
    ASSERT_TRUE(sheet->show(1));
    EXPECT_TRUE(sheet->page(1).control(kList).rows.empty());
    EXPECT_EQ(sheet->page(1).control(kList).columns.size(), 5u);
}

TEST_F(VersionSheet, ADoubleClickOnAProgramChangesItsAffinityOnSeveralProcessors) {
    test::RecordedSheet* sheet = open_sheet("test");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->show(1));
    test::RecordedPage& page = sheet->page(1);
    // Searches the rows anew at each call, because the dialog has the page filled again and an
    // index from before need not fit any more. The result is the row's position, as the selection
    // expects it.
    const auto row_of_lumrin = [&] {
        const auto& rows = page.control(kList).rows;
        const auto found = std::find_if(rows.begin(), rows.end(), [](auto& row) { return row.at(0) == "lumrin"; });
        return static_cast<int32_t>(found - rows.begin());
    };
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor has no choice";
    // Has to be set before the double click, as the dialog runs inside on_control. Choosing entry
    // 1 yields the mask 1 << 1, which the list shows as "2".
    host.on_dialog = [](test::RecordedPage& dialog) {
        dialog.choose(232, 1);
        dialog.click(242);
        return 0;
    };
    page.control(kList).selection = row_of_lumrin();
    page.page().on_control(kList, ControlEvent::double_clicked);
    EXPECT_EQ(static_cast<VersionPage&>(page.page()).last_program(), "lumrin");
    EXPECT_THAT(host.log, testing::Contains("dialog Change Affinity Mask"));
    EXPECT_EQ(page.control(kList).rows.at(row_of_lumrin()).at(4), "2") << "the page is filled again";
}

// The mask that the affinity dialog stores is the one that the shared memory server takes when the console starts it
// again.
TEST_F(VersionSheet, AStoredMaskBindsTheRestartedSharedMemoryServer) {
    // The case compares the server's mask with this process's own and later expects exactly
    // processor 1. Both comparisons need the first two processors to be available here.
    if (std::thread::hardware_concurrency() < 2 || (affinity_of(0) & 0b11) != 0b11) {
        GTEST_SKIP() << "the first two processors are not both this process's";
    }
    ASSERT_TRUE(run(kInstall, platform::ServiceState::stopped));
    ASSERT_TRUE(run(kStart, platform::ServiceState::running));
    // The ASSERT macros return from the innermost function only. Inside this lambda a failure
    // still leads to the lines after it, which stop and remove the service; without it a failed
    // case would leave the service installed.
    [&] {
        const int first = platform::service_status(kSharedMemory).process_id;
        EXPECT_EQ(affinity_of(first), affinity_of(0)) << "no mask yet";

        test::RecordedSheet* sheet = open_sheet("test");
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(sheet->show(1));
        test::RecordedPage& page = sheet->page(1);
        const auto& rows = page.control(kList).rows;
        const auto lumrin = std::find_if(rows.begin(), rows.end(), [](auto& row) { return row.at(0) == "lumrin"; });
        ASSERT_NE(lumrin, rows.end());
        host.on_dialog = [](test::RecordedPage& dialog) {
            dialog.choose(232, 1);
            dialog.click(242);
            return 0;
        };
        page.control(kList).selection = static_cast<int32_t>(lumrin - rows.begin());
        page.page().on_control(kList, ControlEvent::double_clicked);
        // Storing a mask does not touch a process that already runs, so the first server still has
        // the processors it was started with.
        EXPECT_EQ(affinity_of(first), affinity_of(0)) << "the running server keeps its processors";

        ASSERT_TRUE(run(kStop, platform::ServiceState::stopped));
        ASSERT_TRUE(run(kStart, platform::ServiceState::running));
        const int second = platform::service_status(kSharedMemory).process_id;
        // A new process id shows that the service was really restarted, so the mask checked next
        // belongs to a new process and not to the old one.
        EXPECT_NE(second, first);
        EXPECT_EQ(affinity_of(second), 0b10u);
    }();
    EXPECT_TRUE(run(kStop, platform::ServiceState::stopped));
    EXPECT_EQ(snap_in->command(kRemove, {node("Zelto Halden Shared Memory test"), ItemType::scope}), Result::ok);
}

}  // namespace
}  // namespace tarv::console
