/*
 * Drives the print settings commands through run() and checks what each leaves behind: the table
 * held in PrintSettings, the values in the registry, and the requests made to the view. A fake
 * view answers the dialogs with values preset by the test and keeps the input it was given, so no
 * window opens. Tests seed the registry first, then call use() to build store, settings and
 * commands on top of it, then load the settings they need. The commands share one store, so the
 * results of a step carry over to the next within a test.
 */
#include "print/settings_commands.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "support/environment.h"

namespace tarv::print {
namespace {

using platform::Hive;

// The test sets an answer before it runs a command; a dialog left with an empty optional returns
// no choice. What the command handed to the dialog is kept in the other fields and can be checked
// afterwards.
class FakeView : public SettingsView {
public:
    bool prepare_printer() override { return printer; }
    bool has_printer_context() override { return context; }
    std::optional<int32_t> choose_bin(std::u16string_view, int32_t source, bool device) override {
        asked_bin = source;
        asked_device = device;
        return bin;
    }
    std::optional<int32_t> choose_paper_size() override { return paper; }
    std::optional<LogFont> choose_font(const LogFont& font, std::u16string_view title, bool fixed) override {
        offered_font = font;
        font_title = title;
        fixed_only = fixed;
        return chosen_font;
    }
    std::optional<SpacingDialogResult> choose_spacing(const SpacingDialogInput& input) override {
        spacing_input = input;
        return spacing;
    }
    std::optional<Position> choose_position(const PositionDialogInput& input) override {
        position_input = input;
        return position;
    }
    std::optional<double> choose_aspect_ratio(std::u16string_view, double ratio) override {
        offered_ratio = ratio;
        return ratio_chosen;
    }
    Resolution screen_resolution() override { return {96, 96}; }
    // Divided by the 96 characters reported for font 2, this gives the character width of 120 that
    // the spacing test expects.
    int32_t printable_width() override { return 11520; }
    int32_t printable_height() override { return 16328; }
    int lines_per_page() override { return 66; }
    // Zero means no character count for the font, which is how font 7 comes to be offered the
    // measured size instead.
    int32_t chars_per_line(int32_t font) override { return font == 2 ? 96 : 0; }
    MeasuredFont measured(int32_t) override { return {130, 260, true}; }
    void release_font(int32_t font) override { released.push_back(font); }
    void refresh_lines() override { ++line_refreshes; }
    void redraw() override { ++redraws; }
    void initial_update() override { ++initial_updates; }
    void reload_fonts() override { ++reloads; }
    void open_barcode_test(BarcodeKind kind) override { tests.push_back(kind); }

    bool printer = true;
    bool context = true;
    std::optional<int32_t> bin;
    std::optional<int32_t> paper;
    std::optional<LogFont> chosen_font;
    std::optional<SpacingDialogResult> spacing;
    std::optional<Position> position;
    std::optional<double> ratio_chosen;
    int32_t asked_bin = -1;
    bool asked_device = false;
    LogFont offered_font;
    std::u16string font_title;
    bool fixed_only = false;
    SpacingDialogInput spacing_input;
    PositionDialogInput position_input;
    double offered_ratio = 0;
    // Holds the arguments of release_font in call order, so a test sees both which fonts were
    // released and how often.
    std::vector<int32_t> released;
    int line_refreshes = 0, redraws = 0, initial_updates = 0, reloads = 0;
    std::vector<BarcodeKind> tests;
};

// Caption and text are joined with ": ", so a box without a caption is recorded with a leading
// colon. Tests that expect silence check that the list is empty.
class Boxes : public MessageBoxes {
public:
    Answer show(std::u16string_view text, std::u16string_view caption, BoxKind) override {
        shown.push_back(std::u16string(caption) + u": " + std::u16string(text));
        return Answer::kOk;
    }
    std::vector<std::u16string> shown;
};

// The members are declared in the order they depend on each other. messages_ takes the address of
// boxes_, and commands_ is built from settings_, which is built from store_, so destruction in
// reverse order takes the users down before what they use.
class Commands : public testing::Test {
protected:
    // Sets the mode directly instead of resolving it from the stored preference. Until it has run,
    // store_, settings_ and commands_ are null. With kMachine and administrator false, writes
    // through the store fail.
    void use(SettingsHive hive, bool administrator = true) {
        store_ = std::make_unique<SettingsStore>([administrator] { return administrator; });
        store_->SetSettingsHive(hive);
        settings_ = std::make_unique<PrintSettings>(*store_);
        commands_ = std::make_unique<SettingsCommands>(*settings_, view_, messages_);
    }
    // Writes straight to the registry, past the store's mode and its administrator check, so a
    // test can seed the machine's hive in any mode. Values must be in place before the matching
    // load call. A failed ASSERT_TRUE here leaves this helper but not the test that called it.
    static void put(Hive hive, std::string_view key, std::string_view name, platform::RegistryData data) {
        ASSERT_TRUE(platform::update_registry(hive, [&](platform::RegistryTree& tree) {
            tree.set(std::string(kApplicationKey) + "\\" + std::string(key), name, data);
            return platform::Status();
        }));
    }
    // Reads the hive afresh and returns null for a value that is not there. The pointer leads into
    // the static tree, which the next call replaces, so use it before calling again.
    static const platform::RegistryData* stored(Hive hive, std::string_view key, std::string_view name) {
        static std::optional<platform::RegistryTree> tree;
        tree = *platform::read_registry(hive);
        return tree->find(std::string(kApplicationKey) + "\\" + std::string(key), name);
    }

    test::Environment environment_;
    FakeView view_;
    Boxes boxes_;
    MessageSink messages_{false, &boxes_};
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<PrintSettings> settings_;
    std::unique_ptr<SettingsCommands> commands_;
};

// Writes are silent: a command whose write fails still changes the table where it changes it without reading the
// store again, and the stored values come back at the next start.
TEST_F(Commands, AFailedWriteIsSilentAndTheTableStillChanges) {
    put(Hive::kMachine, "Bins", "Bin2", uint32_t{7});
    put(Hive::kMachine, "Fonts", "Font04", std::string("Arial, height=-200"));
    // Machine mode without administrator rights makes every write below fail.
    use(SettingsHive::kMachine, false);
    settings_->load_bins();
    settings_->LoadFontSetting(4);

    view_.bin = 1;
    EXPECT_TRUE(commands_->run(kAssignBin, {.bin = 2}));
    EXPECT_EQ(settings_->bin_source(2), 1);
    // The reset goes back to the bin's own number, 2, and not to the stored 7, because the command
    // changes the table itself and does not load it again.
    EXPECT_TRUE(commands_->run(kResetBin, {.bin = 2}));
    EXPECT_EQ(settings_->bin_source(2), 2);
    EXPECT_TRUE(commands_->run(kResetFont, {.font_hit = true, .font = 4}));
    EXPECT_EQ(settings_->font(4).face, u"Courier New");
    // Set directly in the table so that the reset has something to undo; 120 by 240 is the default
    // for font 3.
    settings_->spacing(3) = Spacing{50, 60};
    EXPECT_TRUE(commands_->run(kResetSpacing, {.font_hit = true, .font = 3}));
    EXPECT_EQ(settings_->spacing(3).char_width, 120);
    EXPECT_EQ(settings_->spacing(3).line_height, 240);
    EXPECT_TRUE(commands_->run(kResetPosition, {}));
    settings_->position() = {300, false};
    // Unlike the bin, the position is loaded again after the write. The chosen 500 was not stored,
    // so neither it nor the earlier 300 survives.
    view_.position = Position{500, false};
    EXPECT_TRUE(commands_->run(kChangePosition, {}));
    EXPECT_EQ(settings_->position(), (Position{0, false})) << "read again from the store, which holds nothing";
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(std::get<uint32_t>(*stored(Hive::kMachine, "Bins", "Bin2")), 7u);

    // A second table over the same store plays the restart: it starts without the changes above
    // and gets its bins from load_bins alone.
    PrintSettings again(*store_);
    again.load_bins();
    EXPECT_EQ(again.bin_source(2), 7) << "after a restart the stored value is back";
}

// A font stored for the device outranks the general one. The general change is written under
// Fonts, yet the table keeps Arial from Fonts\laser until the device's own font is changed.
TEST_F(Commands, AGeneralFontChangeLeavesADevicesFontInForce) {
    put(Hive::kMachine, "Fonts\\laser", "Font05", std::string("Arial, height=-300"));
    use(SettingsHive::kUser);
    settings_->set_device_name(u"laser");
    settings_->LoadFontSetting(5);
    LogFont times = DefaultFont(5, kDefaultCharset);
    times.face = u"Times";
    times.height = -24;  // 240 twips at 96 dpi
    view_.chosen_font = times;
    EXPECT_TRUE(commands_->run(kChangeFont, {.font_hit = true, .font = 5}));
    EXPECT_EQ(view_.font_title, u"Change font 5 (old name: nlq)");
    EXPECT_EQ(view_.offered_font.face, u"Courier New");  // the general font, not the device's
    // The dialog works in pixels: 240 twips at 96 dpi are 240 * 96 / 1440 = 16, negative as in the
    // chosen font.
    EXPECT_EQ(view_.offered_font.height, -16);
    EXPECT_FALSE(view_.fixed_only);
    EXPECT_EQ(settings_->font(5).face, u"Arial");
    // The chosen height goes back to twips before it is stored: 24 * 1440 / 96 = 360.
    EXPECT_EQ(store_->GetSettingString("Fonts", "Font05").substr(0, 20), "Times, height=-360 w");
    EXPECT_EQ(view_.released, std::vector<int32_t>{5});
    EXPECT_EQ(view_.line_refreshes, 1);

    // The view still answers with Times. Written for the device this time, it takes the place of
    // the font that was in force.
    EXPECT_TRUE(commands_->run(kChangeDeviceFont, {.font_hit = true, .font = 5}));
    EXPECT_EQ(settings_->font(5).face, u"Times");
    EXPECT_EQ(view_.font_title, u"Change device specific font 5 (old name: nlq)");

    // Without a printer context the command still counts as handled, but a message box appears.
    view_.context = false;
    EXPECT_TRUE(commands_->run(kChangeFont, {.font_hit = true, .font = 1}));
    EXPECT_EQ(boxes_.shown.back(), u": There is currently no valid printer in your print setup.");
}

TEST_F(Commands, ResetsRevertsAndRemovalsLeaveTheStoreAsTheMenuSays) {
    put(Hive::kMachine, "Bins\\laser", "Bin3", uint32_t{9});
    use(SettingsHive::kUser);
    settings_->set_device_name(u"laser");
    settings_->load_bins();
    EXPECT_EQ(settings_->bin_source(3), 9);
    // The machine's value stays where it is; a marker in the user's hive hides it.
    EXPECT_TRUE(commands_->run(kRevertDeviceBin, {.bin = 3}));
    EXPECT_EQ(std::get<std::string>(*stored(Hive::kUser, "Bins\\laser", "Bin3")), kMachineValueHidden);
    EXPECT_EQ(settings_->bin_source(3), 9);  // nothing else found: the assignment stays
    EXPECT_TRUE(commands_->run(kRemoveUserDeviceBin, {.bin = 3}));
    EXPECT_EQ(stored(Hive::kUser, "Bins\\laser", "Bin3"), nullptr);

    settings_->position() = {300, false};
    // The reset stores an explicit zero margin instead of deleting the value.
    EXPECT_TRUE(commands_->run(kResetPosition, {}));
    EXPECT_EQ(store_->GetSettingString("Position", "Vertical"), "TopMargin=0");

    // With the legacy flag set, the word Legacy is stored in place of a number, and the margin in
    // force is the computed 484, not the 0 given here.
    view_.position = Position{0, true};
    EXPECT_TRUE(commands_->run(kChangePosition, {}));
    EXPECT_EQ(store_->GetSettingString("Position", "Vertical"), "TopMargin=Legacy");
    EXPECT_EQ(settings_->position(), (Position{484, true}));
    EXPECT_EQ(view_.position_input.legacy_margin, 484);

    view_.position = Position{700, false};
    EXPECT_TRUE(commands_->run(kChangeDevicePosition, {}));
    EXPECT_EQ(store_->GetSettingString("Position\\laser", "Vertical"), "TopMargin=700");

    // The device's flag decides while it exists. Once it is removed, loading again finds no other
    // value and reordering is off.
    EXPECT_TRUE(commands_->run(kAllowDeviceReordering, {}));
    EXPECT_TRUE(settings_->LoadReorderingSetting());
    EXPECT_TRUE(commands_->run(kRemoveDeviceReordering, {}));
    EXPECT_FALSE(settings_->LoadReorderingSetting());
    EXPECT_FALSE(settings_->device_reordering());

    EXPECT_TRUE(commands_->run(kEnableAutoDefaultPrinter, {}));
    EXPECT_TRUE(settings_->auto_default_printer());
    EXPECT_TRUE(commands_->run(kRemoveUserAutoDefaultPrinter, {}));
    EXPECT_FALSE(settings_->auto_default_printer());

    // The view's choice of 9 replaces the document's form 1 for this device, and the view is asked
    // for one initial update.
    view_.paper = 9;
    EXPECT_TRUE(commands_->run(kChangeDeviceForm, {}));
    EXPECT_EQ(settings_->EffectivePaperForm(1), 9);
    EXPECT_EQ(view_.initial_updates, 1);
    // An id that is not a settings command yields false, whereas a known command yields true even
    // when its write failed.
    EXPECT_FALSE(commands_->run(57601, {}));
}

TEST_F(Commands, TheAspectRatioIsStoredInTenthsAndBeforeTheDialog) {
    use(SettingsHive::kUser);
    const MenuTarget on_barcode = {
        .font_hit = true, .font = 24, .barcode_type = u"Code 128", .barcode_has_aspect_ratio = true};
    // No ratio is chosen in this run, yet a 1 is stored: an unset ratio is written as the least
    // one, 0.1, before the dialog is shown.
    EXPECT_TRUE(commands_->run(kChangeAspectRatio, on_barcode));
    EXPECT_EQ(store_->GetSettingInt("BarcodeMinAspectRatio", "Code 128", 0), 1u);
    EXPECT_DOUBLE_EQ(view_.offered_ratio, 0.1);
    // 2.35 is 23.5 tenths, and the fraction is cut off, not rounded, which leaves 23.
    view_.ratio_chosen = 2.35;
    EXPECT_TRUE(commands_->run(kChangeAspectRatio, on_barcode));
    EXPECT_EQ(store_->GetSettingInt("BarcodeMinAspectRatio", "Code 128", 0), 23u);
    EXPECT_TRUE(commands_->run(kRemoveUserAspectRatio, on_barcode));
    EXPECT_FALSE(store_->IsSettingSet("BarcodeMinAspectRatio", "Code 128"));
}

TEST_F(Commands, AnAspectRatioThatCannotBeStoredStillOpensTheDialogAtTheLeastRatio) {
    use(SettingsHive::kMachine, false);
    const MenuTarget on_barcode = {
        .font_hit = true, .font = 24, .barcode_type = u"Code 128", .barcode_has_aspect_ratio = true};
    // Neither the initial 0.1 nor this choice can be written, so the registry holds no ratio at
    // the end.
    view_.ratio_chosen = 2.35;
    EXPECT_TRUE(commands_->run(kChangeAspectRatio, on_barcode));
    EXPECT_DOUBLE_EQ(view_.offered_ratio, 0.1);
    EXPECT_TRUE(boxes_.shown.empty()) << "writes are silent";
    EXPECT_EQ(stored(Hive::kMachine, "BarcodeMinAspectRatio", "Code 128"), nullptr);
}

TEST_F(Commands, TheSpacingDialogStartsFromTheDocumentTheTableOrTheFont) {
    use(SettingsHive::kUser);
    // This answer, width 0 and height 200, serves both dialogs below. Font 2 ignores the width,
    // while font 7 takes it over as 0.
    view_.spacing = Spacing{0, 200};
    EXPECT_TRUE(commands_->run(kChangeSpacing, {.font_hit = true, .font = 2}));
    EXPECT_FALSE(view_.spacing_input.horizontal_editable);
    EXPECT_EQ(view_.spacing_input.char_width, 120);  // 11520 / 96
    // The defaults in the title come from twips: 1440 / 84 is 17.14 characters and 1440 / 240 is 6
    // lines to the inch.
    EXPECT_EQ(view_.spacing_input.title, u"Change font spacing (font 2: old name: small, default: 17.14 CPI, 6 LPI)");
    EXPECT_EQ(settings_->spacing(2), (Spacing{84, 200}));  // the document fixes the width
    EXPECT_EQ(store_->GetSettingString("Fonts", "Spacing02"), "charwidth=84 lineheight=200");

    // chars_per_line gives 0 for font 7, so the dialog starts from the measured 130 by 260.
    EXPECT_TRUE(commands_->run(kChangeDeviceSpacing, {.font_hit = true, .font = 7}));
    EXPECT_TRUE(view_.spacing_input.horizontal_metrics);
    EXPECT_EQ(view_.spacing_input.char_width, 130);
    EXPECT_EQ(view_.spacing_input.line_height, 260);
    EXPECT_EQ(settings_->spacing(7), (Spacing{0, 200}));

    EXPECT_TRUE(commands_->run(kResetSpacing, {.font_hit = true, .font = 2}));
    EXPECT_EQ(settings_->spacing(2), (Spacing{84, 240}));
}

TEST_F(Commands, ThePerUserToggleWritesTheFlagAndReloadsTheFonts) {
    use(SettingsHive::kUser);
    // With nothing stored the preference loads as on, so the toggle below turns it off.
    store_->load_use_user_specifics();
    EXPECT_TRUE(commands_->run(kUseUserSpecifics, {}));
    EXPECT_FALSE(store_->use_user_specifics());
    EXPECT_EQ(store_->GetSettingsHive(), SettingsHive::kMachine);
    // The preference is kept in the user's hive even though the mode it selects is the machine's.
    EXPECT_EQ(std::get<uint32_t>(*stored(Hive::kUser, "Settings", "UseUserSpecifics")), 0u);
    EXPECT_EQ(view_.reloads, 1);
    // One call with -1 takes the place of a call for each font.
    EXPECT_EQ(view_.released, std::vector<int32_t>{-1});

    EXPECT_TRUE(commands_->run(kBarcodeTest, {}));
    // With the second flag off, the 2D command is still handled, but the view is not asked to open
    // a test.
    settings_->set_barcodes_enabled(true, false);
    EXPECT_TRUE(commands_->run(kBarcode2dTest, {}));
    EXPECT_EQ(view_.tests, std::vector<BarcodeKind>{BarcodeKind::kOneDimensional});
}

}  // namespace
}  // namespace tarv::print
