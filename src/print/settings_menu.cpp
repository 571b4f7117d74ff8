#include "print/settings_menu.h"

#include <algorithm>
#include <map>

#include "print/strings.h"

namespace tarv::print {

namespace {

constexpr MenuCommand kSeparator = {0, u"", u""};

constexpr MenuCommand kMenu[] = {
    {kUseUserSpecifics, u"Use &user specific settings", u"Per-user settings are preferred above per-machine settings"},
    kSeparator,
    {kAssignBin, u"&Assign paper bin...", u"Change assignment for current paper bin"},
    {kResetBin, u"&Reset paper bin to default", u"Reset paper bin to default"},
    {kRemoveUserBin, u"Remove &user specific paper bin", u""},
    {kAssignDeviceBin, u"Assign device specific paper &bin...", u"Change assignment for device specific paper bin"},
    {kRevertDeviceBin, u"Revert to &default paper bin", u"Revert to default paper bin"},
    {kRemoveUserDeviceBin, u"Remove user and device &specific paper bin", u""},
    kSeparator,
    {kChangeDeviceForm, u"&Change device specific paper size...", u"Change paper size for specific device"},
    {kRemoveDeviceForm, u"&Remove device specific paper size", u"Remove paper size for specific device"},
    {kRemoveUserDeviceForm, u"Remove user and device &specific paper size", u""},
    kSeparator,
    {kChangeFont, u"&Change font...", u"Change setting for selected font"},
    {kResetFont, u"&Reset font to default", u"Reset font to default"},
    {kRemoveUserFont, u"Remove &user specific font", u""},
    {kChangeDeviceFont, u"Change device specific &font...", u"Change device specific font"},
    {kRevertDeviceFont, u"Revert to &default font", u"Revert to default font"},
    {kRemoveUserDeviceFont, u"Remove user and device &specific font", u""},
    kSeparator,
    {kChangeSpacing, u"&Change font spacing...", u"Change spacing for selected font"},
    {kResetSpacing, u"&Reset font spacing to default", u"Reset font spacing to default"},
    {kRemoveUserSpacing, u"Remove &user specific font spacing", u""},
    {kChangeDeviceSpacing, u"Change device specific &font spacing...", u"Change device specific font spacing"},
    {kRevertDeviceSpacing, u"Revert to &default font spacing", u"Revert to default font spacing"},
    {kRemoveUserDeviceSpacing, u"Remove user and device &specific font spacing", u""},
    kSeparator,
    {kAllowReordering, u"&Allow reordering of right-to-left text",
     u"Allow reordering of right-to-left text, e.g. Hebrew or Arabic"},
    {kProhibitReordering, u"&Prohibit reordering of right-to-left text (default)",
     u"Do not allow reordering of right-to-left text, e.g. Hebrew or Arabic. This is the default behaviour."},
    {kRemoveUserReordering, u"Remove &user specific reordering setting", u""},
    {kAllowDeviceReordering, u"Allow device specific reordering of &right-to-left text",
     u"Allow device specific reordering of right-to-left text"},
    {kProhibitDeviceReordering, u"Prohibit device specific reordering of right-to-&left text",
     u"Do not allow device specific reordering of right-to-left text. This is the default behaviour."},
    {kRemoveDeviceReordering, u"Remove &device specific setting for reordering",
     u"Remove the device specific setting to allow or prohibit reordering of right-to-left text"},
    {kRemoveUserDeviceReordering, u"Remove user and device &specific reordering setting", u""},
    kSeparator,
    {kChangePosition, u"&Change position...", u"Change position of printed output on the paper"},
    {kResetPosition, u"&Reset position to default", u"Reset position to default"},
    {kRemoveUserPosition, u"Remove &user specific position", u""},
    {kChangeDevicePosition, u"Change device specific &position...", u"Change device specific position"},
    {kRevertDevicePosition, u"Revert to &default position", u"Revert to default position"},
    {kRemoveUserDevicePosition, u"Remove user and device &specific position", u""},
    kSeparator,
    {kEnableAutoDefaultPrinter, u"&Enable automatic use of default printer",
     u"Enable automatic use of default printer"},
    {kDisableAutoDefaultPrinter, u"&Disable automatic use of default printer (default)",
     u"Disable automatic use of default printer"},
    {kRemoveUserAutoDefaultPrinter, u"Remove &user specific automatic use of default printer", u""},
    kSeparator,
    {kChangeAspectRatio, u"Change barcode &aspect ratio...", u"Change minimum barcode aspect ratio"},
    {kRemoveUserAspectRatio, u"Remove &user specific barcode aspect ratio", u""},
};

constexpr MenuCommand kMainMenuCommands[] = {
    {kBarcodeTest, u"&1D-Barcode Test", u"Barcode test"},
    {kBarcode2dTest, u"&2D-Barcode Test", u"2D-Barcode test"},
};

std::u16string number_text(int32_t number) {
    return from_utf8(std::to_string(number));
}

}  // namespace

std::span<const MenuCommand> settings_menu() {
    return kMenu;
}

const MenuCommand* find_command(int32_t id) {
    for (const auto& table : {std::span<const MenuCommand>(kMenu), std::span<const MenuCommand>(kMainMenuCommands)}) {
        const auto found = std::find_if(table.begin(), table.end(), [id](const MenuCommand& c) { return c.id == id; });
        if (found != table.end() && id != 0) return &*found;
    }
    return nullptr;
}

std::vector<MenuItemState> settings_menu_states(PrintSettings& settings, const MenuTarget& target) {
    SettingsStore& store = settings.store();
    const bool user_specifics = store.ReadUseUserSpecifics();
    const bool writable = store.CanWriteSettings();
    const bool device = settings.has_device();
    const auto set = [&](std::string_view key, std::string_view name) { return store.IsSettingSet(key, name); };
    const auto user = [&](std::string_view key, std::string_view name) {
        return user_specifics && store.HasUserSetting(key, name);
    };
    const auto dev_set = [&](std::string_view general, std::string_view name) {
        return device && set(settings.device_key(general), name);
    };
    const auto user_dev = [&](std::string_view general, std::string_view name) {
        return device && store.HasUserSetting(settings.device_key(general), name);
    };

    const std::string bin = bin_value_name(target.bin);
    const std::string font = font_value_name(target.font);
    const std::string spacing = spacing_value_name(target.font);
    const bool dev_bin = dev_set("Bins", bin);
    const bool dev_form = dev_set("Fonts", "Form");
    const bool dev_font = dev_set("Fonts", font);
    const bool dev_spacing = dev_set("Fonts", spacing);
    const bool dev_position = dev_set("Position", "Vertical");

    // The general font and spacing, as against a device's, decide whether a reset would change anything.
    bool general_font_default = true;
    bool general_spacing_default = true;
    if (target.font_hit) {
        const LogFont kept_font = settings.font(target.font);
        const Spacing kept_spacing = settings.spacing(target.font);
        settings.LoadFontSetting(target.font, "Fonts");
        settings.LoadSpacingSetting(target.font, "Fonts");
        general_font_default = settings.IsFontDefault(target.font);
        general_spacing_default = settings.IsSpacingDefault(target.font);
        settings.font(target.font) = kept_font;
        settings.spacing(target.font) = kept_spacing;
    }
    const bool reordering = settings.LoadReorderingSetting();
    const bool device_reordering = settings.device_reordering();
    const Position& position = settings.position();
    const bool hit = target.font_hit;
    const bool aspect = !target.barcode_type.empty() && target.barcode_has_aspect_ratio;
    const std::string type = to_utf8(target.barcode_type);
    const std::u16string description = FontDescription(target.font);

    struct Rule {
        bool shown = true;
        bool enabled = true;
        bool checked = false;
        std::u16string text;
    };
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
    for (const MenuCommand& command : kMenu) {
        if (command.id == 0) continue;
        const Rule& rule = rules.at(command.id);
        states.push_back({command.id, rule.shown, rule.enabled, rule.checked,
                          rule.text.empty() ? std::u16string(label_text(command.text)) : rule.text});
    }
    return states;
}

}  // namespace tarv::print
