#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>

#include "console/pages/environment_page.h"
#include "env/settings/environment_block.h"
#include "env/settings/registry.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "sheet_fixture.h"

namespace tarv::console {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr int32_t kList = EnvironmentPage::kList;

std::vector<std::vector<std::string>> rows_of(test::RecordedPage& page) {
    return page.control(kList).rows;
}

TEST_F(SheetTest, TheEnvironmentSheetHasItsTwoPagesAndGivesItsHandleBackOnce) {
    test::RecordedSheet* sheet = open_sheet("test");
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->pages.size(), 2u);
    EXPECT_EQ(sheet->page(0).page().title(), "Environment");
    EXPECT_EQ(sheet->page(1).page().title(), "Version");
    EXPECT_EQ(sheet->page(0).text(EnvironmentPage::kGroup), "Environment: test");
    EXPECT_THAT(sheet->page(0).control(kList).columns,
                ElementsAre(testing::Field(&ListColumn::title, "Variable"),
                            testing::Field(&ListColumn::title, "Value                      ")));
    sheet->show(1);
    sheet->show(0);
    EXPECT_EQ(sheet->page(0).control(kList).columns.size(), 2u) << "activated twice, the columns once";
    const int freed = host.freed_handles();
    sheet->close();
    EXPECT_EQ(host.freed_handles(), freed + 1);
}

TEST_F(SheetTest, AVariableIsSetInTheRegistryAndTheEnvironmentFile) {
    test::RecordedSheet* sheet = open_sheet("test");
    ASSERT_TRUE(sheet);
    test::RecordedPage& page = sheet->page(0);
    page.type(EnvironmentPage::kName, "GREETING");
    page.type(EnvironmentPage::kValue, "a=b");
    page.click(EnvironmentPage::kSet);
    EXPECT_EQ(registry_text("test\\Environment", "GREETING"), "a=b");
    EXPECT_THAT(rows_of(page), testing::Contains(ElementsAre("GREETING", "a=b")));
    const auto file = platform::read_file(environment.path("bin/env.sh"));
    ASSERT_TRUE(file);
    EXPECT_THAT(*file, HasSubstr("GREETING"));

    // The same value again writes nothing: not even the file.
    ASSERT_TRUE(platform::remove_file(environment.path("bin/env.sh")));
    page.click(EnvironmentPage::kSet);
    EXPECT_FALSE(platform::file_status(environment.path("bin/env.sh")));

    page.choose(kList, 0);
    page.click(EnvironmentPage::kDelete);
    EXPECT_EQ(registry_text("test\\Environment", "GREETING"), std::nullopt);
    EXPECT_THAT(rows_of(page), testing::Not(testing::Contains(ElementsAre("GREETING", "a=b"))));
    EXPECT_TRUE(platform::file_status(environment.path("bin/env.sh")));
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(SheetTest, ARowFillsTheFieldsUnlessItIsTheEnvironmentsOwn) {
    test::RecordedSheet* sheet = open_sheet("test");
    ASSERT_TRUE(sheet);
    test::RecordedPage& page = sheet->page(0);
    for (const auto& [name, value] : {std::pair{"QRV", "x"}, std::pair{"ALPHA", "1"}}) {
        page.type(EnvironmentPage::kName, name);
        page.type(EnvironmentPage::kValue, value);
        page.click(EnvironmentPage::kSet);
    }
    const auto rows = rows_of(page);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_THAT(rows, ElementsAre(ElementsAre("QRV", "x"), ElementsAre("ALPHA", "1"))) << "in the registry's order";
    page.type(EnvironmentPage::kName, "");
    page.type(EnvironmentPage::kValue, "");
    page.choose(kList, 0);
    EXPECT_EQ(page.text(EnvironmentPage::kName), "");
    page.choose(kList, 1);
    EXPECT_EQ(page.text(EnvironmentPage::kName), "ALPHA");
    EXPECT_EQ(page.text(EnvironmentPage::kValue), "1");
}

TEST_F(SheetTest, AValueFindsAnEarlierVariableWhoseNameIsInAnotherCase) {
    ASSERT_TRUE(reg_set_string("test", "Environment", "ALPHA", "1", kRegView64));
    ASSERT_TRUE(reg_set_string("test", "Environment", "BETA", "%alpha%+%Alpha_%", kRegView64));
    test::RecordedSheet* sheet = open_sheet("test");
    ASSERT_TRUE(sheet);
    EXPECT_THAT(rows_of(sheet->page(0)), ElementsAre(ElementsAre("ALPHA", "1"), ElementsAre("BETA", "1+%Alpha_%")));
}

// The registry holds names that differ after their 63rd character apart; a block takes them for one, and keeps the
// later, name and value. The list holds what the block holds, in the registry's order.
TEST_F(SheetTest, OfTwoNamesThatABlockTakesForOneTheListShowsTheLater) {
    const std::string first = std::string(63, 'V') + "_ONE", second = std::string(63, 'v') + "_TWO";
    for (const auto& [name, value] : {std::pair{std::string("ALPHA"), "1"}, std::pair{first, "2"},
                                      std::pair{std::string("BETA"), "3"}, std::pair{second, "4"}}) {
        ASSERT_TRUE(reg_set_string("test", "Environment", name, value, kRegView64));
    }
    EnvironmentBlock block;
    reg_build_environment(
        false, "test", "",
        [&](std::string_view name, std::string_view value) {
            al_env_block_set(block, name, value);
            return true;
        },
        [&](std::string_view name) { return al_env_block_get(block, name); });
    std::vector<std::vector<std::string>> held;
    for (const std::string& entry : block) {
        const size_t equals = entry.find('=');
        held.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
    }
    test::RecordedSheet* sheet = open_sheet("test");
    ASSERT_TRUE(sheet);
    const auto rows = rows_of(sheet->page(0));
    EXPECT_THAT(rows, testing::UnorderedElementsAreArray(held));
    EXPECT_THAT(rows, ElementsAre(ElementsAre("ALPHA", "1"), ElementsAre(second, "4"), ElementsAre("BETA", "3")));
}

// A value that outgrows the room of the environment's values fails the whole build: the list shows none of them,
// not those read before it.
TEST_F(SheetTest, VariablesThatCannotAllBeReadLeaveTheListEmpty) {
    ASSERT_TRUE(reg_set_string("test", "Environment", "ALPHA", "1", kRegView64));
    ASSERT_TRUE(reg_set_string("test", "Environment", "PART", std::string(600, 'p'), kRegView64));
    std::string whole;
    for (int copy = 0; copy < 20; ++copy) whole += "%PART%";
    ASSERT_TRUE(reg_set_string("test", "Environment", "WHOLE", whole, kRegView64));
    test::RecordedSheet* sheet = open_sheet("test");
    ASSERT_TRUE(sheet);
    EXPECT_THAT(rows_of(sheet->page(0)), testing::IsEmpty());

    ASSERT_TRUE(reg_set_string("test", "Environment", "WHOLE", "%PART%", kRegView64));
    sheet->show(1);
    sheet->show(0);
    EXPECT_EQ(rows_of(sheet->page(0)).size(), 3u);
}

// A name that holds a "=" is, in a block, what stands before it, and the rest goes with the value: the list shows it
// so, and a later reference to that name finds that value.
TEST_F(SheetTest, ANameWithAnEqualsSignIsShownAsTheBlockSplitsIt) {
    for (const auto& [name, value] : {std::pair{"X=Y", "1"}, std::pair{"BETA", "%X%"}, std::pair{"ALPHA", "2"}}) {
        ASSERT_TRUE(reg_set_string("test", "Environment", name, value, kRegView64));
    }
    test::RecordedSheet* sheet = open_sheet("test");
    ASSERT_TRUE(sheet);
    EXPECT_THAT(rows_of(sheet->page(0)),
                ElementsAre(ElementsAre("X", "Y=1"), ElementsAre("BETA", "Y=1"), ElementsAre("ALPHA", "2")));
}

// A row's name is read with room for 1023 characters; the value is taken whole.
TEST_F(SheetTest, ARowsNameIsTakenWithRoomFor1023Characters) {
    test::RecordedSheet* sheet = open_sheet("test");
    ASSERT_TRUE(sheet);
    test::RecordedPage& page = sheet->page(0);
    const std::string long_name = std::string(1022, 'N') + "\xF0\x9F\x98\x80" + "TAIL";
    ASSERT_TRUE(reg_set_string("test", "Environment", long_name, std::string(600, 'v'), kRegView64));
    page.type(EnvironmentPage::kName, "ALPHA");
    page.type(EnvironmentPage::kValue, "1");
    page.click(EnvironmentPage::kSet);
    const auto rows = rows_of(page);
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row[0] == long_name; });
    ASSERT_NE(found, rows.end());
    page.choose(kList, static_cast<int32_t>(found - rows.begin()));
    EXPECT_EQ(page.text(EnvironmentPage::kName), std::string(1022, 'N')) << "a character of two units does not fit";
    EXPECT_EQ(page.text(EnvironmentPage::kValue), std::string(600, 'v'));
}

// The registry's current environment is the whole process's: another sheet or node may have made another one current
// since the page was made, and the variable went there.
// The page is made in this program here, whose current environment the case can change.
TEST_F(SheetTest, AVariableGoesToThePagesEnvironmentWhicheverIsCurrent) {
    test::RecordedSheet sheet(host, "test");
    ASSERT_EQ(sheet.add_page(std::make_unique<EnvironmentPage>(host.make_notify_handle(true), "test", kRegView64)),
              Result::ok);
    ASSERT_TRUE(sheet.show(0));
    test::RecordedPage& page = sheet.page(0);
    reg_set_env_name("other");
    page.type(EnvironmentPage::kName, "STRAY");
    page.type(EnvironmentPage::kValue, "1");
    page.click(EnvironmentPage::kSet);
    EXPECT_EQ(registry_text("test\\Environment", "STRAY"), "1");
    EXPECT_EQ(registry_text("other\\Environment", "STRAY"), std::nullopt);
    EXPECT_THAT(rows_of(page), testing::Contains(ElementsAre("STRAY", "1")));

    reg_set_env_name("other");
    page.click(EnvironmentPage::kDelete);
    EXPECT_EQ(registry_text("test\\Environment", "STRAY"), std::nullopt);
    sheet.close();
}

// A value without a name would be the key's own: setting or deleting it took the whole key with it.
TEST_F(SheetTest, AVariableWithoutANameIsRefusedAndTheOthersStay) {
    test::RecordedSheet* sheet = open_sheet("test");
    ASSERT_TRUE(sheet);
    test::RecordedPage& page = sheet->page(0);
    page.type(EnvironmentPage::kName, "KEPT");
    page.type(EnvironmentPage::kValue, "1");
    page.click(EnvironmentPage::kSet);
    page.type(EnvironmentPage::kName, "");
    page.click(EnvironmentPage::kDelete);
    page.click(EnvironmentPage::kSet);
    EXPECT_EQ(registry_text("test\\Environment", "KEPT"), "1");
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[0].text, "You must enter the name of the variable.");
    EXPECT_EQ(page.focus, EnvironmentPage::kName);
}

TEST_F(SheetTest, AVariableThatCannotBeWrittenShowsNoBoxAndTheListWhatTheRegistryHolds) {
    test::RecordedSheet* sheet = open_sheet("test");
    ASSERT_TRUE(sheet);
    test::RecordedPage& page = sheet->page(0);
    // The hive is replaced by a draft of this thread's number: a folder of that name stops the writer.
    const std::string draft = platform::registry_path(platform::Hive::kMachine) + ".new" + std::to_string(::getpid());
    ASSERT_TRUE(platform::make_directory(draft));
    page.type(EnvironmentPage::kName, "LOST");
    page.type(EnvironmentPage::kValue, "1");
    page.click(EnvironmentPage::kSet);
    ASSERT_TRUE(platform::remove_directory(draft));
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(registry_text("test\\Environment", "LOST"), std::nullopt);
    EXPECT_THAT(rows_of(page), testing::Not(testing::Contains(ElementsAre("LOST", "1"))));
    EXPECT_TRUE(platform::file_status(environment.path("bin/env.sh"))) << "the file is written all the same";
}

TEST_F(SheetTest, NamesAndValuesAreCutTo259BytesAndNeverInsideACharacter) {
    test::RecordedSheet* sheet = open_sheet("test");
    ASSERT_TRUE(sheet);
    test::RecordedPage& page = sheet->page(0);
    const std::string e_acute = "\xC3\xA9";
    struct Case {
        std::string name, value, stored_name, stored_value;
    };
    const Case cases[] = {
        {std::string(300, 'N'), std::string(400, 'v'), std::string(259, 'N'), std::string(259, 'v')},
        {"SHORT", std::string(258, 'a') + e_acute, "SHORT", std::string(258, 'a')},
        {"EXACT", std::string(257, 'a') + e_acute, "EXACT", std::string(257, 'a') + e_acute},
    };
    for (const Case& c : cases) {
        page.type(EnvironmentPage::kName, c.name);
        page.type(EnvironmentPage::kValue, c.value);
        page.click(EnvironmentPage::kSet);
        EXPECT_EQ(registry_text("test\\Environment", c.stored_name), c.stored_value) << c.name.substr(0, 8);
    }
    EXPECT_EQ(registry_text("test\\Environment", std::string(300, 'N')), std::nullopt);
}

}  // namespace
}  // namespace tarv::console
