/*
 * Drives the shared memory sheet through recorded pages: a case types, clicks and applies, then
 * compares the controls, the message boxes gathered in host.boxes and the registry values of the
 * test environment. Page 0 holds the configuration, page 1 the loaded objects and page 2 the
 * memory areas, and open must run first, since it sets the sheet pointer that the cases go on
 * using. What a page shows depends on the state at the time it is shown, so a running server comes
 * before open. One case runs in a process of its own, the others share this one.
 */
#include <gmock/gmock.h>

#include <cstring>

#include "console/pages/shm_config_page.h"
#include "console/pages/shm_content_pages.h"
#include "console/shared_memory_access.h"
#include "ipc/node_store.h"
#include "ipc/object_cache.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "sheet_fixture.h"
#include "support/programs.h"
#include "support/shared_memory_server.h"

namespace tarv::console {
namespace {

constexpr const char* kSharedMemory = "Zelto Halden Shared Memory test";

// Two tabs before the line feed mean that address and size are both empty: the line loses one tab
// and gets a 0 in its place. A line that has its size loses the line feed alone, and a bare line
// feed becomes an empty string, without a 0.
TEST(AreaLines, LoseTheirLineFeedAndShowAnEmptySizeAsZero) {
    EXPECT_EQ(area_line("Reserved\t\t\n"), "Reserved\t0");
    EXPECT_EQ(area_line("Db driver DD\t\t\n"), "Db driver DD\t0");
    EXPECT_EQ(area_line("Tss\t0x30001000\t4096\n"), "Tss\t0x30001000\t4096");
    EXPECT_EQ(area_line("\n"), "");
}

class ShmSheet : public SheetTest {
protected:
    // Throws where the other code asserts, because gtest's ASSERT macros return without a value
    // and cannot stand in a function that returns a reference. The exception fails the case before
    // the null sheet is used.
    test::RecordedPage& open(size_t index = 0) {
        sheet = open_sheet(kSharedMemory);
        if (!sheet) throw std::runtime_error("no sheet");
        sheet->show(index);
        return sheet->page(index);
    }
    // An empty optional means that the value is not in the registry, which the cases tell apart
    // from a stored empty text.
    std::optional<std::string> value(std::string_view name) { return registry_text("test\\SharedMemory", name); }
    void objects_of_a_running_server();

    test::RecordedSheet* sheet = nullptr;
};

// The body of the server case, kept in a member function so that it can run in the child process
// and still use the fixture. Its steps build on each other: load, list, remove one object, look it
// up again, then the areas.
void ShmSheet::objects_of_a_running_server() {
    // Stands before open, so that the configuration page finds shared memory to attach to, and
    // lives to the end of the function because each later step needs it.
    tarv::test::SharedMemoryServer server(environment);
    test::RecordedPage& config = open(0);
    EXPECT_THAT(config.text(ShmConfigPage::kUsed), testing::MatchesRegex("[0-9]+\\.[0-9][0-9] MB"));
    config.click(ShmConfigPage::kLoad);
    EXPECT_NO_THROW(server.load_report(2)) << "Load has the server load again";
    ASSERT_TRUE(sheet->show(1));
    test::RecordedPage& page = sheet->page(1);
    EXPECT_EQ(page.text(ShmObjectsPage::kStatus), "Loaded objects:");
    EXPECT_THAT(page.control(ShmObjectsPage::kList).tab_stops, testing::ElementsAre(45, 65));
    EXPECT_EQ(page.control(ShmObjectsPage::kList).scroll_widths, 2);
    // A copy, not a reference: Refresh fills the list again below, and the old rows are needed to
    // compare the count and to look for the removed line.
    const auto rows = page.control(ShmObjectsPage::kList).rows;
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_FALSE(page.enabled(ShmObjectsPage::kRemove));

    page.choose(ShmObjectsPage::kList, 0);
    EXPECT_TRUE(page.enabled(ShmObjectsPage::kRemove));
    const std::string removed = rows[0].at(0);
    // Splits the line at its first two tabs. With "a\tb\tc" tab is 1 and second is 3, so
    // combination is "b" and file is "c". In a line without tabs, tab + 1 wraps round to 0, the
    // second search fails as well, and the assertion below catches it.
    const size_t tab = removed.find('\t');
    const size_t second = removed.find('\t', tab + 1);
    ASSERT_NE(second, std::string::npos) << removed;
    const std::string combination = removed.substr(tab + 1, second - tab - 1), file = removed.substr(second + 1);
    // An attachment of the test's own, beside the page's. The lookup has to succeed before the
    // removal, or the null result afterwards would prove nothing.
    SharedMemoryAccess own;
    ASSERT_EQ(own.attach("test", 2, false, nullptr), 0);
    ShmInitGlobals();
    EXPECT_NE(shmGetObjectByFN(file, combination), nullptr);
    own.detach();
    page.click(ShmObjectsPage::kRemove);
    EXPECT_TRUE(host.boxes.empty()) << (host.boxes.empty() ? "" : host.boxes[0].text);
    page.click(ShmObjectsPage::kRefresh);
    const auto after = page.control(ShmObjectsPage::kList).rows;
    EXPECT_EQ(after.size(), rows.size() - 1);
    EXPECT_THAT(after, testing::Not(testing::Contains(testing::ElementsAre(removed))));
    // What a runtime looks up is gone from the store.
    ASSERT_EQ(own.attach("test", 2, false, nullptr), 0);
    EXPECT_EQ(shmGetObjectByFN(file, combination), nullptr);
    own.detach();

    // A line without its three keys names no object: the box names what stands before the first tab, the line stays.
    page.control(ShmObjectsPage::kList).rows.push_back({"broken"});
    page.choose(ShmObjectsPage::kList, static_cast<int32_t>(after.size()));
    page.click(ShmObjectsPage::kRemove);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Removing object broken failed");
    EXPECT_EQ(host.boxes[0].caption, "Shared Memory Manager");
    EXPECT_EQ(page.control(ShmObjectsPage::kList).rows.size(), after.size() + 1);
    host.boxes.clear();

    ASSERT_TRUE(sheet->show(2));
    const auto areas = sheet->page(2).control(ShmAreasPage::kList).rows;
    // More than four lines are needed for the check below to mean anything, as the first empty
    // separator is the fifth line.
    ASSERT_GT(areas.size(), 4u) << "a line for each slot, and an empty one after every fourth";
    EXPECT_THAT(areas[0].at(0), testing::StartsWith("Reserved"));
    EXPECT_THAT(areas, testing::Contains(testing::ElementsAre("")));
    for (const auto& row : areas) EXPECT_FALSE(row.at(0).ends_with("\n"));
}

// In a process of its own: the module keeps the environment that it attached to last by its name alone, so after an
// earlier case of this process, whose environment of the same name had another folder, it would look for the shared
// memory of that folder.
TEST_F(ShmSheet, TheObjectsOfARunningServerAreListedSortedAndOneIsRemoved) {
    tarv::test::in_own_process([&] { objects_of_a_running_server(); });
}

// The checks run in the order start address, size, user, and the first one that fails ends the
// apply with a single box and puts the focus on its field.
TEST_F(ShmSheet, EachValueIsCheckedInItsTurnAndOnlyAValidSetIsWritten) {
    test::RecordedPage& page = open();
    struct Case {
        const char* address;
        const char* size;
        const char* user;
        const char* message;
        int32_t field;
    };
    // Each row breaks one value only, and the numbers sit just outside the limits: 0x1FFFFFF is
    // one below 0x2000000, 2016 one above 2015, and 0 one below 1. The accepted neighbours
    // 0x2000000 and 2015 appear in the later rows.
    const Case cases[] = {
        {"0x1FFFFFF", "64", "tarv",
         "You must enter a value between 0x2000000 and 0x7FFFFFFFFFFF0000 for the startaddress.",
         ShmConfigPage::kStartAddress},
        {"0x2000000", "2016", "tarv",
         "You must enter a value between 1 and 2015 MB for the maximum shared memory size.", ShmConfigPage::kMaxSize},
        {"0x2000000", "0", "tarv", "You must enter a value between 1 and 2015 MB for the maximum shared memory size.",
         ShmConfigPage::kMaxSize},
        {"0x2000000", "2015", "", "You must enter the name of the user who will be used to load shared memory.",
         ShmConfigPage::kLoadUser},
    };
    for (const Case& each : cases) {
        host.boxes.clear();
        page.type(ShmConfigPage::kStartAddress, each.address);
        page.type(ShmConfigPage::kMaxSize, each.size);
        page.type(ShmConfigPage::kLoadUser, each.user);
        EXPECT_FALSE(sheet->apply()) << each.message;
        ASSERT_EQ(host.boxes.size(), 1u) << each.message;
        EXPECT_EQ(host.boxes[0].text, each.message);
        EXPECT_EQ(host.boxes[0].caption, "Shared Memory Configuration");
        EXPECT_EQ(page.focus, each.field) << each.message;
        // Stays absent even in the last row, where the size itself is valid: no value is written
        // until all of them have passed.
        EXPECT_EQ(value("MaxSize"), std::nullopt);
    }
    host.boxes.clear();
    // The address is read as the C library reads a hexadecimal number: blanks before it, and what follows its digits,
    // are no part of it.
    page.type(ShmConfigPage::kStartAddress, " 0x2000000 ");
    page.type(ShmConfigPage::kLoadUser, "loader");
    page.click(ShmConfigPage::kLogErrors);
    EXPECT_TRUE(sheet->apply());
    EXPECT_TRUE(host.boxes.empty()) << "a service that is not installed needs no restart";
    // The registry holds the address as decimal text, here "33554432", although the field takes it
    // in hexadecimal. The size checked next is the 2015 that the last row of the loop left in its
    // field.
    EXPECT_EQ(value("StartAddress"), std::to_string(0x2000000));
    EXPECT_EQ(value("MaxSize"), "2015");
    EXPECT_EQ(value("LoadAsUser"), "loader");
    EXPECT_EQ(value("ShowLoadErrors"), "1");
    EXPECT_EQ(value("UseSystemStartAddress"), "0");
    EXPECT_FALSE(page.is_changed());
}

// With the system's start address the field shows 0, is off, is not checked and is not written.
TEST_F(ShmSheet, TheSystemsStartAddressIsNeitherCheckedNorWritten) {
    test::RecordedPage& page = open();
    // Kept as an optional, so that the comparison after the apply holds whether or not the value
    // existed before.
    const std::optional<std::string> stored = value("StartAddress");
    page.click(ShmConfigPage::kSystemAddress);
    ASSERT_TRUE(page.checked(ShmConfigPage::kSystemAddress));
    EXPECT_EQ(page.text(ShmConfigPage::kStartAddress), "0");
    EXPECT_FALSE(page.enabled(ShmConfigPage::kStartAddress));
    EXPECT_TRUE(sheet->apply());
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(value("UseSystemStartAddress"), "1");
    EXPECT_EQ(value("StartAddress"), stored);
    page.click(ShmConfigPage::kSystemAddress);
    EXPECT_TRUE(page.enabled(ShmConfigPage::kStartAddress));
}

// The writes' results are not looked at: the apply goes on, and the page shows the stored values when it is next
// shown.
TEST_F(ShmSheet, SettingsThatCannotBeWrittenShowNoBoxAndThePageTheStoredValuesAgain) {
    test::RecordedPage& page = open();
    const std::string before = page.text(ShmConfigPage::kMaxSize);
    const std::optional<std::string> stored = value("MaxSize");
    page.type(ShmConfigPage::kMaxSize, "128");
    // A directory under this name makes the registry write fail. The name carries this process's
    // id, so it blocks writes made from here.
    const std::string draft = platform::registry_path(platform::Hive::kMachine) + ".new" + std::to_string(::getpid());
    ASSERT_TRUE(platform::make_directory(draft));
    // The result is kept and checked only after the directory is gone, so that a failed
    // expectation cannot leave later writes blocked.
    const bool applied = sheet->apply();
    ASSERT_TRUE(platform::remove_directory(draft));
    EXPECT_TRUE(applied);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(value("MaxSize"), stored);
    // Going to another page and back makes the configuration page read its values again; until
    // then the field would still hold the typed 128.
    sheet->show(1);
    sheet->show(0);
    EXPECT_EQ(page.text(ShmConfigPage::kMaxSize), before);
}

TEST_F(ShmSheet, WithoutTheServerThePagesSayWhyAndTheirControlsAreOff) {
    test::RecordedPage& config = open(0);
    ASSERT_EQ(sheet->pages.size(), 3u);
    EXPECT_EQ(config.text(ShmConfigPage::kUsed), "0.00 MB");
    EXPECT_EQ(config.text(ShmConfigPage::kMaxSize), "64");
    EXPECT_EQ(config.text(ShmConfigPage::kLoadUser), "tarv");
    EXPECT_TRUE(config.checked(ShmConfigPage::kSilent));
    EXPECT_EQ(config.text(ShmConfigPage::kStartAddress), "0x0000000030000000");
    EXPECT_EQ(config.control(ShmConfigPage::kMaxSizeArrows).highest, 2015);
    EXPECT_TRUE(host.boxes.empty()) << "the configuration page attaches silently";

    ASSERT_TRUE(sheet->show(1));
    test::RecordedPage& objects = sheet->page(1);
    EXPECT_FALSE(objects.enabled(ShmObjectsPage::kList));
    EXPECT_FALSE(objects.enabled(ShmObjectsPage::kRemove));
    ASSERT_TRUE(sheet->show(2));
    EXPECT_FALSE(sheet->page(2).enabled(ShmAreasPage::kList));
    // One box for the objects page and one for the areas page, each raised when the page was
    // shown. The configuration page added none, as checked above.
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[0].text, "Attaching to Shared Memory failed. Check whether Shared Memory Manager is running.");
}

}  // namespace
}  // namespace tarv::console
