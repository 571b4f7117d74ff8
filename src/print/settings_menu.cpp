/*
 * Builds the settings menu once and works out, for a right click, how its items stand. The static
 * Menu fixes the order, the texts and the status lines; settings_menu hands them out, and
 * find_command looks an id up there and among the barcode tests. settings_menu_states asks the
 * settings and the store what is set in general, by the user and for the device, turns the answers
 * into a rule for each command and then walks the menu in order to collect the states. It borrows
 * font and spacing entries of the settings while it does so, so nothing else may use them at the
 * same time.
 */
#include "print/settings_menu.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "print/strings.h"

namespace tarv::print {

namespace {

/// A setting that the user and a device may each have, and its six commands in the menu's order: its change, reset
/// and the removal of the user's, then the device's change, its reversion and the removal of the user's.
struct SettingGroup {
    // The add for groups pairs ids with texts by position alone, so an id in the wrong slot would
    // get another command's label.
    std::array<int32_t, 6> ids;
    // The general change command uses the verb with its key, the device's change command without
    // it.
    std::u16string_view verb;         // with its key: "&Change"
    std::u16string_view noun;         // "font spacing"
    std::u16string_view device_noun;  // with its key: "&font spacing"
    std::u16string_view change_status, device_change_status;
};

constexpr SettingGroup kBinGroup = {
    {kAssignBin, kResetBin, kRemoveUserBin, kAssignDeviceBin, kRevertDeviceBin, kRemoveUserDeviceBin},
    u"&Assign",
    u"paper bin",
    u"paper &bin",
    u"Change assignment for current paper bin",
    u"Change assignment for device specific paper bin"};
constexpr SettingGroup kFontGroup = {
    {kChangeFont, kResetFont, kRemoveUserFont, kChangeDeviceFont, kRevertDeviceFont, kRemoveUserDeviceFont},
    u"&Change",
    u"font",
    u"&font",
    u"Change setting for selected font",
    u"Change device specific font"};
constexpr SettingGroup kSpacingGroup = {{kChangeSpacing, kResetSpacing, kRemoveUserSpacing, kChangeDeviceSpacing,
                                         kRevertDeviceSpacing, kRemoveUserDeviceSpacing},
                                        u"&Change",
                                        u"font spacing",
                                        u"&font spacing",
                                        u"Change spacing for selected font",
                                        u"Change device specific font spacing"};
constexpr SettingGroup kPositionGroup = {{kChangePosition, kResetPosition, kRemoveUserPosition, kChangeDevicePosition,
                                          kRevertDevicePosition, kRemoveUserDevicePosition},
                                         u"&Change",
                                         u"position",
                                         u"&position",
                                         u"Change position of printed output on the paper",
                                         u"Change device specific position"};

/// The menu's commands with the texts that they own.
class Menu {
public:
    // The calls fix the order of the menu and so of the states. A command added here also needs a
    // rule in settings_menu_states, where the lookup throws for an id that has none.
    Menu() {
        add(kUseUserSpecifics, u"Use &user specific settings",
            u"Per-user settings are preferred above per-machine settings");
        separate();
        add(kBinGroup);
        separate();
        add(kChangeDeviceForm, u"&Change device specific paper size...", u"Change paper size for specific device");
        add(kRemoveDeviceForm, u"&Remove device specific paper size", u"Remove paper size for specific device");
        add(kRemoveUserDeviceForm, u"Remove user and device &specific paper size");
        separate();
        add(kFontGroup);
        separate();
        add(kSpacingGroup);
        separate();
        add(kAllowReordering, u"&Allow reordering of right-to-left text",
            u"Allow reordering of right-to-left text, e.g. Hebrew or Arabic");
        add(kProhibitReordering, u"&Prohibit reordering of right-to-left text (default)",
            u"Do not allow reordering of right-to-left text, e.g. Hebrew or Arabic. This is the default behaviour.");
        add(kRemoveUserReordering, u"Remove &user specific reordering setting");
        add(kAllowDeviceReordering, u"Allow device specific reordering of &right-to-left text",
            u"Allow device specific reordering of right-to-left text");
        add(kProhibitDeviceReordering, u"Prohibit device specific reordering of right-to-&left text",
            u"Do not allow device specific reordering of right-to-left text. This is the default behaviour.");
        add(kRemoveDeviceReordering, u"Remove &device specific setting for reordering",
            u"Remove the device specific setting to allow or prohibit reordering of right-to-left text");
        add(kRemoveUserDeviceReordering, u"Remove user and device &specific reordering setting");
        separate();
        add(kPositionGroup);
        separate();
        add(kEnableAutoDefaultPrinter, u"&Enable automatic use of default printer",
            u"Enable automatic use of default printer");
        add(kDisableAutoDefaultPrinter, u"&Disable automatic use of default printer (default)",
            u"Disable automatic use of default printer");
        add(kRemoveUserAutoDefaultPrinter, u"Remove &user specific automatic use of default printer");
        separate();
        add(kChangeAspectRatio, u"Change barcode &aspect ratio...", u"Change minimum barcode aspect ratio");
        add(kRemoveUserAspectRatio, u"Remove &user specific barcode aspect ratio");
        // This must come last, once entries_ has its final size. A later push_back could move the
        // strings and leave the views pointing at memory that is gone.
        for (const Entry& entry : entries_) commands_.push_back({entry.id, entry.text, entry.status});
    }

    // The separators are included, as commands with id 0, so a caller that walks the span must
    // expect them.
    std::span<const MenuCommand> commands() const { return commands_; }

private:
    // Owns the texts, because the labels of a group are put together at run time and a view alone
    // would not keep them alive.
    struct Entry {
        int32_t id;
        std::u16string text, status;
    };

    void add(int32_t id, std::u16string_view text, std::u16string_view status = {}) {
        entries_.push_back({id, std::u16string(text), std::u16string(status)});
    }
    // An id of 0 marks a separator, so no command may have that value. find_command refuses it and
    // settings_menu_states skips it.
    void separate() { add(0, {}); }
    // Puts the six commands of a group together in the order of its ids. Only the two that remove
    // a user's value get no status text.
    void add(const SettingGroup& group) {
        const std::u16string noun(group.noun);
        std::u16string verb(group.verb);
        // The device's label takes its key from device_noun, so the verb's must go, or the label
        // would have two. For font spacing the pair is "&Change font spacing..." and "Change
        // device specific &font spacing...".
        std::erase(verb, u'&');
        add(group.ids[0], std::u16string(group.verb) + u" " + noun + u"...", group.change_status);
        add(group.ids[1], u"&Reset " + noun + u" to default", u"Reset " + noun + u" to default");
        add(group.ids[2], u"Remove &user specific " + noun);
        add(group.ids[3], verb + u" device specific " + std::u16string(group.device_noun) + u"...",
            group.device_change_status);
        add(group.ids[4], u"Revert to &default " + noun, u"Revert to default " + noun);
        add(group.ids[5], u"Remove user and device &specific " + noun);
    }

    std::vector<Entry> entries_;
    std::vector<MenuCommand> commands_;  // views of entries_, which no longer changes
};

const Menu& menu() {
    // Built at the first call and kept for the rest of the run, so spans and pointers into it stay
    // valid. It is handed out by reference; a copy's commands would still view the strings of the
    // original.
    static const Menu menu;
    return menu;
}

// find_command knows these two, but they are not in settings_menu, so settings_menu_states gives
// no state for them.
constexpr MenuCommand kMainMenuCommands[] = {
    {kBarcodeTest, u"&1D-Barcode Test", u"Barcode test"},
    {kBarcode2dTest, u"&2D-Barcode Test", u"2D-Barcode test"},
};

std::u16string number_text(int32_t number) {
    return from_utf8(std::to_string(number));
}

}  // namespace

std::span<const MenuCommand> settings_menu() {
    return menu().commands();
}

// The result points into the static Menu or the constant table, so it may be kept; it is nullptr
// for an unknown id. The settings menu is searched first.
const MenuCommand* find_command(int32_t id) {
    for (const auto& table : {settings_menu(), std::span<const MenuCommand>(kMainMenuCommands)}) {
        const auto found = std::find_if(table.begin(), table.end(), [id](const MenuCommand& c) { return c.id == id; });
        // An id of 0 would match the first separator, so it is turned down even when found.
        if (found != table.end() && id != 0) return &*found;
    }
    return nullptr;
}

// Gives one state for each command, in the menu's order and without the separators. The settings
// are not const because the general font and spacing are loaded into their table for a moment.
std::vector<MenuItemState> settings_menu_states(PrintSettings& settings, const MenuTarget& target) {
    SettingsStore& store = settings.store();
    const bool user_specifics = store.ReadUseUserSpecifics();
    const bool writable = store.CanWriteSettings();
    const bool device = settings.has_device();
    const auto set = [&](std::string_view key, std::string_view name) { return store.IsSettingSet(key, name); };
    // A user's value counts only while user specific settings are in use; otherwise the commands
    // that remove one from a general key stay disabled, even if the store has it.
    const auto user = [&](std::string_view key, std::string_view name) {
        return user_specifics && store.HasUserSetting(key, name);
    };
    // Without a device the test ends at the first operand, so the answer is false and the store is
    // not asked.
    const auto dev_set = [&](std::string_view general, std::string_view name) {
        return device && set(settings.device_key(general), name);
    };
    const auto user_dev = [&](std::string_view general, std::string_view name) {
        return device && store.HasUserSetting(settings.device_key(general), name);
    };

    // Font and spacing are separate values under the same key, so a device may have its own font
    // and still use the general spacing.
    const std::string bin = bin_value_name(target.bin);
    const std::string font = font_value_name(target.font);
    const std::string spacing = spacing_value_name(target.font);
    // A device's value covers the general one, so these flags switch off the general commands of
    // their setting. With dev_bin true, assigning, resetting and removing the general bin are
    // disabled and reverting the device's is enabled, if the store can be written. The form has no
    // general commands, so dev_form only enables its removal.
    const bool dev_bin = dev_set("Bins", bin);
    const bool dev_form = dev_set("Fonts", "Form");
    const bool dev_font = dev_set("Fonts", font);
    const bool dev_spacing = dev_set("Fonts", spacing);
    const bool dev_position = dev_set("Position", "Vertical");

    // The general font and spacing, as against a device's, decide whether a reset would change anything.
    bool general_font_default = true;
    bool general_spacing_default = true;
    // Without a hit both flags stay true and the table is left alone; the reset rules ask for a
    // hit as well, so those commands are disabled then in any case.
    if (target.font_hit) {
        // These must be copies, since the loads below overwrite the entries that font and spacing
        // refer to. Both entries have to be put back before the function goes on, or merely
        // opening the menu would leave the general values in the table instead of those in force.
        const LogFont kept_font = settings.font(target.font);
        const Spacing kept_spacing = settings.spacing(target.font);
        settings.LoadFontSetting(target.font, "Fonts");
        settings.LoadSpacingSetting(target.font, "Fonts");
        general_font_default = settings.IsFontDefault(target.font);
        general_spacing_default = settings.IsSpacingDefault(target.font);
        settings.font(target.font) = kept_font;
        settings.spacing(target.font) = kept_spacing;
    }
    // Together with device_reordering this marks exactly one of the four allow and prohibit items.
    // With a device setting and reordering false it is the device's prohibit item; without a
    // device setting the mark is on the general pair, which a device setting also disables.
    const bool reordering = settings.LoadReorderingSetting();
    const bool device_reordering = settings.device_reordering();
    // Resetting the position is offered only where it would change something: for a legacy
    // position or a top margin other than 0.
    const Position& position = settings.position();
    const bool hit = target.font_hit;
    // Hides both aspect ratio commands unless the click found a barcode whose type has such a
    // ratio.
    const bool aspect = !target.barcode_type.empty() && target.barcode_has_aspect_ratio;
    const std::string type = to_utf8(target.barcode_type);
    const std::u16string description = FontDescription(target.font);

    // The defaults describe an item that is shown, enabled and not checked and keeps the menu's
    // own text, so the table below names only what differs.
    struct Rule {
        bool shown = true;
        bool enabled = true;
        bool checked = false;
        std::u16string text;
    };
    // Built anew on each call, as it depends on the target and the store; the order of the entries
    // does not matter. All commands but the switch for user specific settings need a writable
    // store. Without a device, most device commands are hidden, but those for reordering stay
    // visible and are disabled. Changing the spacing is disabled for font 0, in general and for
    // the device.
    const std::map<int32_t, Rule> rules = {
        {kUseUserSpecifics, {.checked = user_specifics}},
        {kAssignBin,
         {.enabled = !dev_bin && writable, .text = fill_in(label_text(u"Assign &bin%1"), number_text(target.bin))}},
        {kResetBin, {.enabled = !dev_bin && writable && !settings.IsBinDefault(target.bin)}},
        {kRemoveUserBin, {.enabled = user("Bins", bin) && !dev_bin && writable}},
        {kAssignDeviceBin,
         {.shown = device,
          .enabled = writable,
          .text = fill_in(label_text(u"Assign &device specific bin%1"), number_text(target.bin))}},
        {kRevertDeviceBin, {.shown = device, .enabled = dev_bin && writable}},
        {kRemoveUserDeviceBin, {.shown = device, .enabled = user_dev("Bins", bin) && writable}},
        {kChangeDeviceForm, {.shown = device, .enabled = writable}},
        {kRemoveDeviceForm, {.shown = device, .enabled = dev_form && writable}},
        {kRemoveUserDeviceForm, {.shown = device, .enabled = user_dev("Fonts", "Form") && writable}},
        {kChangeFont,
         {.enabled = hit && !dev_font && writable,
          .text = fill_in(label_text(u"Change &font %1 (%2)"), number_text(target.font), description)}},
        {kResetFont, {.enabled = hit && !dev_font && !general_font_default && writable}},
        {kRemoveUserFont, {.enabled = hit && user("Fonts", font) && !dev_font && writable}},
        {kChangeSpacing, {.enabled = hit && !dev_spacing && target.font != 0 && writable}},
        {kResetSpacing, {.enabled = hit && !dev_spacing && !general_spacing_default && writable}},
        {kRemoveUserSpacing, {.enabled = hit && user("Fonts", spacing) && !dev_spacing && writable}},
        {kChangeDeviceFont,
         {.shown = device,
          .enabled = hit && writable,
          .text = fill_in(label_text(u"Change device specific font %1 (%2)"), number_text(target.font), description)}},
        {kChangeDeviceSpacing, {.shown = device, .enabled = hit && writable && target.font != 0}},
        {kRevertDeviceFont, {.shown = device, .enabled = hit && dev_font && writable}},
        {kRemoveUserDeviceFont, {.shown = device, .enabled = hit && user_dev("Fonts", font) && writable}},
        {kRevertDeviceSpacing, {.shown = device, .enabled = hit && dev_spacing && writable}},
        {kRemoveUserDeviceSpacing, {.shown = device, .enabled = hit && user_dev("Fonts", spacing) && writable}},
        {kAllowReordering, {.enabled = writable && !device_reordering, .checked = !device_reordering && reordering}},
        {kProhibitReordering,
         {.enabled = writable && !device_reordering, .checked = !device_reordering && !reordering}},
        {kRemoveUserReordering, {.enabled = user("Settings", "AllowReordering") && !device_reordering && writable}},
        {kAllowDeviceReordering, {.enabled = writable && device, .checked = device_reordering && reordering}},
        {kProhibitDeviceReordering, {.enabled = writable && device, .checked = device_reordering && !reordering}},
        {kRemoveDeviceReordering, {.enabled = writable && device_reordering}},
        {kRemoveUserDeviceReordering, {.enabled = writable && user_dev("Settings", "AllowReordering")}},
        {kChangePosition, {.enabled = !dev_position && writable}},
        {kResetPosition, {.enabled = !dev_position && writable && (position.legacy || position.top_margin != 0)}},
        {kRemoveUserPosition, {.enabled = user("Position", "Vertical") && !dev_position && writable}},
        {kChangeDevicePosition, {.shown = device, .enabled = writable}},
        {kRevertDevicePosition, {.shown = device, .enabled = dev_position && writable}},
        {kRemoveUserDevicePosition, {.shown = device, .enabled = user_dev("Position", "Vertical") && writable}},
        {kEnableAutoDefaultPrinter, {.enabled = writable, .checked = settings.auto_default_printer()}},
        {kDisableAutoDefaultPrinter, {.enabled = writable, .checked = !settings.auto_default_printer()}},
        {kRemoveUserAutoDefaultPrinter, {.enabled = user("Settings", "AutoDefaultPrinter") && writable}},
        {kChangeAspectRatio,
         {.shown = aspect,
          .enabled = writable,
          .text = fill_in(label_text(u"Change barcode &aspect ratio for type %1"), target.barcode_type)}},
        {kRemoveUserAspectRatio, {.shown = aspect, .enabled = user("BarcodeMinAspectRatio", type) && writable}},
    };

    std::vector<MenuItemState> states;
    for (const MenuCommand& command : settings_menu()) {
        // Separators have no rule, so they must be skipped before the lookup.
        if (command.id == 0) continue;
        // at throws std::out_of_range for a command without a rule, so a gap between the menu and
        // the table shows at the first call.
        const Rule& rule = rules.at(command.id);
        // A rule has a text only where the label names the clicked bin, font or barcode type; for
        // the others the fixed label of the menu is taken.
        states.push_back({command.id, rule.shown, rule.enabled, rule.checked,
                          rule.text.empty() ? std::u16string(label_text(command.text)) : rule.text});
    }
    return states;
}

}  // namespace tarv::print
