/*
 * Checks which items of the settings menu are enabled, checked or hidden for a given registry
 * content, device and place that was hit, and what texts they carry. The parameterised test seeds
 * the registry, loads the settings from it, asks settings_menu_states for the whole menu and
 * compares a fixed selection of ids with the sets in the case. Two further tests look at the
 * texts: one puts a translated string table in force for a while, the other compares the command
 * table with the expected wording.
 */
#include "print/settings_menu.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/registry.h"
#include "print/strings.h"
#include "support/environment.h"

namespace tarv::print {
namespace {

using platform::Hive;

// One registry value to seed before the settings are loaded. The key is relative to
// kApplicationKey, so a device's values are given with keys such as "Fonts\\laser".
struct Stored {
    Hive hive;
    std::string key;
    std::string name;
    platform::RegistryData data;
};

// The three sets are exact in both directions: a judged id that is missing from a set must not
// have that state. An item that is greyed but visible is therefore in neither enabled nor hidden.
struct Case {
    const char* what;
    std::vector<Stored> store;
    bool administrator = true;
    // Empty for a menu without a device, in which case the device's items are expected to be
    // hidden.
    std::u16string device;
    MenuTarget target;
    std::set<int32_t> enabled;  // of the ids below that must be enabled; the others must be greyed or hidden
    std::set<int32_t> checked = {};
    std::set<int32_t> hidden = {};
};

// The items each case is judged on.
const int32_t kJudged[] = {kAssignBin,
                           kResetBin,
                           kRemoveUserBin,
                           kAssignDeviceBin,
                           kRevertDeviceBin,
                           kChangeFont,
                           kResetFont,
                           kRemoveUserFont,
                           kChangeSpacing,
                           kChangeDeviceFont,
                           kAllowReordering,
                           kProhibitReordering,
                           kAllowDeviceReordering,
                           kRemoveDeviceReordering,
                           kChangePosition,
                           kResetPosition,
                           kRemoveUserPosition,
                           kEnableAutoDefaultPrinter,
                           kDisableAutoDefaultPrinter,
                           kChangeAspectRatio,
                           kRemoveUserAspectRatio};

// The target picks the stored values that count: bin 2 goes with Bin2 and font 3 with Font03, the
// names the cases use.
const MenuTarget kOnFont3 = {.bin = 2, .font_hit = true, .font = 3};
// No font was hit, so the font and spacing items must be greyed, but they stay visible.
const MenuTarget kOnWhiteSpace = {.bin = 2};
// The type doubles as the name of the stored value, so the ratio in the last case is found under
// EAN-13.
const MenuTarget kOnBarcode = {
    .bin = 0, .font_hit = true, .font = 24, .barcode_type = u"EAN-13", .barcode_has_aspect_ratio = true};

// GoogleTest builds a new fixture, and with it a new environment, for each case. The first case
// stores nothing and counts on finding no values from another one.
class Menu : public testing::TestWithParam<Case> {
protected:
    test::Environment environment_;
};

TEST_P(Menu, ItemsFollowTheStoreAndWhatWasHit) {
    const Case& c = GetParam();
    for (const Stored& value : c.store) {
        // This runs in the test body itself, so a failed seed ends the case before any item is
        // judged on the wrong store.
        ASSERT_TRUE(platform::update_registry(value.hive, [&](platform::RegistryTree& tree) {
            tree.set(std::string(kApplicationKey) + "\\" + value.key, value.name, value.data);
            return platform::Status();
        }));
    }
    SettingsStore store([&] { return c.administrator; });
    // Resolves the mode from the values just seeded, which is how a case switches to the machine's
    // mode. It has to come after the seeding and before the loads below, since they read through
    // the store.
    store.load_use_user_specifics();
    PrintSettings settings(store);
    // The name has to be known before the bins are loaded, as the device's own keys depend on it.
    settings.set_device_name(c.device);
    settings.load_bins();
    settings.load_auto_default_printer();
    settings.LoadPositionSetting(66, 16328);
    const auto states = settings_menu_states(settings, c.target);
    // Counts the whole menu, including items that are not judged. Adding or removing an item means
    // changing this number.
    ASSERT_EQ(states.size(), 40u);
    for (const MenuItemState& state : states) {
        // An item outside kJudged is passed over silently, so a new command is covered only after
        // its id is added there and to the sets of the cases.
        if (std::find(std::begin(kJudged), std::end(kJudged), state.id) == std::end(kJudged)) continue;
        // Greyed and hidden both count as not enabled here; the check of the hidden set below
        // tells them apart.
        EXPECT_EQ(state.shown && state.enabled, c.enabled.count(state.id) == 1) << c.what << ": " << state.id;
        EXPECT_EQ(state.checked, c.checked.count(state.id) == 1) << c.what << ": " << state.id;
        EXPECT_EQ(!state.shown, c.hidden.count(state.id) == 1) << c.what << ": " << state.id;
    }
}

const Stored kUserFont3 = {Hive::kUser, "Fonts", "Font03", std::string("Arial, height=-300")};
// The switch to the machine's mode is itself a value in the user's hive. The case that uses it
// also seeds a user font, to show that the font is then ignored.
const Stored kMachineOnly = {Hive::kUser, "Settings", "UseUserSpecifics", uint32_t{0}};

// The items hidden when there is neither a device nor a barcode under the pointer. The device case
// hides just the two ratio items, and the barcode case just the three device items.
const std::set<int32_t> kNoDeviceNoBarcode = {kAssignDeviceBin, kRevertDeviceBin, kChangeDeviceFont, kChangeAspectRatio,
                                              kRemoveUserAspectRatio};
// What is checked with nothing stored: reordering prohibited and the automatic default printer
// off.
const std::set<int32_t> kDefaultRadios = {kProhibitReordering, kDisableAutoDefaultPrinter};

// A check mark shows the value in force and does not depend on the right to change it: the visitor
// sees the machine's automatic default printer checked with every judged item greyed or hidden. In
// the device case the general bin, font and reordering items are greyed because the device has its
// own values, while spacing and position, for which it has none, can still be changed in general.
// A reset or removal is enabled only where a matching value is stored, as the third case shows
// against the first.
INSTANTIATE_TEST_SUITE_P(
    Stores, Menu,
    testing::Values(
        Case{"nothing stored, a text hit",
             {},
             true,
             u"",
             kOnFont3,
             {kAssignBin, kChangeFont, kChangeSpacing, kAllowReordering, kProhibitReordering, kChangePosition,
              kEnableAutoDefaultPrinter, kDisableAutoDefaultPrinter},
             kDefaultRadios,
             kNoDeviceNoBarcode},
        Case{"white space of a page",
             {},
             true,
             u"",
             kOnWhiteSpace,
             {kAssignBin, kAllowReordering, kProhibitReordering, kChangePosition, kEnableAutoDefaultPrinter,
              kDisableAutoDefaultPrinter},
             kDefaultRadios,
             kNoDeviceNoBarcode},
        Case{"the user's font, bin and position",
             {kUserFont3,
              {Hive::kUser, "Bins", "Bin2", uint32_t{1}},
              {Hive::kUser, "Position", "Vertical", std::string("TopMargin=100")}},
             true,
             u"",
             kOnFont3,
             {kAssignBin, kResetBin, kRemoveUserBin, kChangeFont, kResetFont, kRemoveUserFont, kChangeSpacing,
              kAllowReordering, kProhibitReordering, kChangePosition, kResetPosition, kRemoveUserPosition,
              kEnableAutoDefaultPrinter, kDisableAutoDefaultPrinter},
             kDefaultRadios,
             kNoDeviceNoBarcode},
        Case{"machine mode sees no user value, and a visitor may change nothing",
             {kMachineOnly, kUserFont3, {Hive::kMachine, "Settings", "AutoDefaultPrinter", uint32_t{1}}},
             false,
             u"",
             kOnFont3,
             {},
             {kProhibitReordering, kEnableAutoDefaultPrinter},
             kNoDeviceNoBarcode},
        Case{"a device's bin, font and reordering",
             {{Hive::kMachine, "Bins\\laser", "Bin2", uint32_t{4}},
              {Hive::kMachine, "Fonts\\laser", "Font03", std::string("Arial")},
              {Hive::kMachine, "Settings\\laser", "AllowReordering", uint32_t{1}}},
             true,
             u"laser",
             kOnFont3,
             {kAssignDeviceBin, kRevertDeviceBin, kChangeSpacing, kChangeDeviceFont, kAllowDeviceReordering,
              kRemoveDeviceReordering, kChangePosition, kEnableAutoDefaultPrinter, kDisableAutoDefaultPrinter},
             {kAllowDeviceReordering, kDisableAutoDefaultPrinter},
             {kChangeAspectRatio, kRemoveUserAspectRatio}},
        Case{"a barcode with its ratio",
             {{Hive::kUser, "BarcodeMinAspectRatio", "EAN-13", uint32_t{20}}},
             true,
             u"",
             kOnBarcode,
             {kAssignBin, kChangeFont, kChangeSpacing, kAllowReordering, kProhibitReordering, kChangePosition,
              kEnableAutoDefaultPrinter, kDisableAutoDefaultPrinter, kChangeAspectRatio, kRemoveUserAspectRatio},
             kDefaultRadios,
             {kAssignDeviceBin, kRevertDeviceBin, kChangeDeviceFont}}));

// Labels are looked up by their English text while the menu is being built, so the table has to be
// in force just for the call to settings_menu_states.
TEST(MenuTable, TheItemsTakeTheLabelsOfALanguageLibrary) {
    test::Environment environment;
    SettingsStore store([] { return true; });
    PrintSettings settings(store);
    // The English key must match in full, with its placeholders. The translation may leave one
    // out: %1 becomes the font number 3, and %2 is dropped without a trace.
    constexpr LabelEntry kGerman[] = {{u"Change &font %1 (%2)", u"&Schrift %1 ändern"},
                                      {u"Use &user specific settings", u"&Benutzereinstellungen verwenden"}};
    const StringTable table{{}, kGerman};
    // The table is a local object used through a pointer, so it must be withdrawn before this test
    // returns.
    use_string_table(&table);
    const auto states = settings_menu_states(settings, kOnFont3);
    // Withdrawn before the first check, so later tests get the English texts again. The states
    // already hold their finished texts.
    use_string_table(nullptr);
    // Pass an id that the menu contains, as the result of the search is used directly.
    const auto text_of = [&](int32_t id) {
        return std::find_if(states.begin(), states.end(), [id](const MenuItemState& s) { return s.id == id; })->text;
    };
    EXPECT_EQ(text_of(kChangeFont), u"&Schrift 3 ändern");
    EXPECT_EQ(text_of(kUseUserSpecifics), u"&Benutzereinstellungen verwenden");
    // A label without an entry in the table keeps its English text.
    EXPECT_EQ(text_of(kResetFont), u"&Reset font to default");
}

// Menu texts and status texts are written out in full here, so a slip in the shared wording shows
// up under the id of the command concerned.
TEST(MenuTable, EveryCommandHasItsTexts) {
    // The six commands of each setting that the user and a device may have, whose texts share their words.
    const struct {
        // In the rows below, the commands that remove a value have an empty status text.
        int32_t id;
        std::u16string_view text, status;
    } kGroupTexts[] = {
        {kAssignBin, u"&Assign paper bin...", u"Change assignment for current paper bin"},
        {kResetBin, u"&Reset paper bin to default", u"Reset paper bin to default"},
        {kRemoveUserBin, u"Remove &user specific paper bin", u""},
        {kAssignDeviceBin, u"Assign device specific paper &bin...", u"Change assignment for device specific paper bin"},
        {kRevertDeviceBin, u"Revert to &default paper bin", u"Revert to default paper bin"},
        {kRemoveUserDeviceBin, u"Remove user and device &specific paper bin", u""},
        {kChangeFont, u"&Change font...", u"Change setting for selected font"},
        {kResetFont, u"&Reset font to default", u"Reset font to default"},
        {kRemoveUserFont, u"Remove &user specific font", u""},
        {kChangeDeviceFont, u"Change device specific &font...", u"Change device specific font"},
        {kRevertDeviceFont, u"Revert to &default font", u"Revert to default font"},
        {kRemoveUserDeviceFont, u"Remove user and device &specific font", u""},
        {kChangeSpacing, u"&Change font spacing...", u"Change spacing for selected font"},
        {kResetSpacing, u"&Reset font spacing to default", u"Reset font spacing to default"},
        {kRemoveUserSpacing, u"Remove &user specific font spacing", u""},
        {kChangeDeviceSpacing, u"Change device specific &font spacing...", u"Change device specific font spacing"},
        {kRevertDeviceSpacing, u"Revert to &default font spacing", u"Revert to default font spacing"},
        {kRemoveUserDeviceSpacing, u"Remove user and device &specific font spacing", u""},
        {kChangePosition, u"&Change position...", u"Change position of printed output on the paper"},
        {kResetPosition, u"&Reset position to default", u"Reset position to default"},
        {kRemoveUserPosition, u"Remove &user specific position", u""},
        {kChangeDevicePosition, u"Change device specific &position...", u"Change device specific position"},
        {kRevertDevicePosition, u"Revert to &default position", u"Revert to default position"},
        {kRemoveUserDevicePosition, u"Remove user and device &specific position", u""},
    };
    for (const auto& expected : kGroupTexts) {
        const MenuCommand* command = find_command(expected.id);
        // Stops the test at an unknown id, because the next lines go through the pointer.
        ASSERT_NE(command, nullptr) << expected.id;
        // This is the plain text of the command. For a font that was hit, the menu shows a label
        // with the number filled in, as the language test expects.
        EXPECT_EQ(command->text, expected.text) << expected.id;
        EXPECT_EQ(command->status, expected.status) << expected.id;
    }
    EXPECT_EQ(find_command(kBarcode2dTest)->status, u"2D-Barcode test");
    // Ids that belong to no command give null, not an entry with empty texts.
    EXPECT_EQ(find_command(0), nullptr);
    EXPECT_EQ(find_command(1), nullptr);
}

}  // namespace
}  // namespace tarv::print
