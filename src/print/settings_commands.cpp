/*
 * Carries out the commands of the settings menu on the settings table and the store, and has the
 * view refreshed. run passes an id to the handler for its kind of setting, with the bin, font or
 * barcode type that was clicked. For bins, fonts, spacing and position, a chosen or default value
 * goes into the table and is saved, while a removal or reversion changes only the store and then
 * loads the table entry again. A value can stand under a general key and under a device's key, and
 * much of the order in the handlers serves to keep the right one in the table. A cancelled dialog
 * leaves the table as it was.
 */
#include "print/settings_commands.h"

#include "print/strings.h"

namespace tarv::print {
namespace {

// Serves twice on the same path, as the log line and as the second text of the reported message.
constexpr const char* kNoPrinterLog = "There is currently no valid printer in your print setup.";

// These are keys of the store, except kVertical, which names a value. The menu's states ask the
// store with the same spellings written out, so a change here must be made there too.
constexpr std::string_view kBins = "Bins";
constexpr std::string_view kFonts = "Fonts";
constexpr std::string_view kSettings = "Settings";
constexpr std::string_view kPosition = "Position";
constexpr std::string_view kVertical = "Vertical";
constexpr std::string_view kAspectRatios = "BarcodeMinAspectRatio";

std::u16string number_text(int32_t number) {
    return from_utf8(std::to_string(number));
}

/// The font's sizes from twips into device units of `resolution`, or back.
LogFont in_device_units(LogFont font, Resolution resolution) {
    // 240 twips at 96 units an inch become 16. Width and height are scaled separately, as the two
    // axes may differ in resolution.
    font.width = mul_div(font.width, resolution.x, kTwipsPerInch);
    font.height = mul_div(font.height, resolution.y, kTwipsPerInch);
    return font;
}

LogFont in_twips(LogFont font, Resolution resolution) {
    // 16 units at 96 an inch give 240 twips again. One unit is 15 twips there, so sizes that come
    // back from the dialog move in steps of 15.
    font.width = mul_div(font.width, kTwipsPerInch, resolution.x);
    font.height = mul_div(font.height, kTwipsPerInch, resolution.y);
    return font;
}

}  // namespace

// Keeps references only, so the settings with their store, the view and the message sink must
// outlive this object.
SettingsCommands::SettingsCommands(PrintSettings& settings, SettingsView& view, MessageSink& messages)
    : settings_(settings), store_(settings.store()), view_(view), messages_(messages) {}

// True means that the id belongs here, not that anything changed: a cancelled dialog, a missing
// printer or a barcode test that is not enabled gives true as well. The target's members are
// passed on unchecked, so the caller must have set the one that the command uses.
bool SettingsCommands::run(int32_t id, const MenuTarget& target) {
    switch (id) {
        case kUseUserSpecifics: toggle_user_specifics(); return true;
        case kAssignBin:
        case kResetBin:
        case kRemoveUserBin:
        case kAssignDeviceBin:
        case kRevertDeviceBin:
        case kRemoveUserDeviceBin: bin_command(id, target.bin); return true;
        case kChangeDeviceForm:
        case kRemoveDeviceForm:
        case kRemoveUserDeviceForm: form_command(id); return true;
        case kChangeFont:
        case kResetFont:
        case kRemoveUserFont:
        case kChangeDeviceFont:
        case kRevertDeviceFont:
        case kRemoveUserDeviceFont: font_command(id, target.font); return true;
        case kChangeSpacing:
        case kResetSpacing:
        case kRemoveUserSpacing:
        case kChangeDeviceSpacing:
        case kRevertDeviceSpacing:
        case kRemoveUserDeviceSpacing: spacing_command(id, target.font); return true;
        case kAllowReordering:
        case kProhibitReordering:
        case kRemoveUserReordering:
        case kAllowDeviceReordering:
        case kProhibitDeviceReordering:
        case kRemoveDeviceReordering:
        case kRemoveUserDeviceReordering: reordering_command(id); return true;
        case kChangePosition:
        case kResetPosition:
        case kRemoveUserPosition:
        case kChangeDevicePosition:
        case kRevertDevicePosition:
        case kRemoveUserDevicePosition: position_command(id); return true;
        case kEnableAutoDefaultPrinter:
        case kDisableAutoDefaultPrinter:
        case kRemoveUserAutoDefaultPrinter: default_printer_command(id); return true;
        case kChangeAspectRatio:
        case kRemoveUserAspectRatio: aspect_ratio_command(id, target.barcode_type); return true;
        case kBarcodeTest:
        case kBarcode2dTest: {
            const bool two_dimensional = id == kBarcode2dTest;
            if (settings_.barcodes_enabled(two_dimensional))
                view_.open_barcode_test(two_dimensional ? BarcodeKind::kTwoDimensional : BarcodeKind::kOneDimensional);
            return true;
        }
        default: return false;
    }
}

// The order matters. The hive must be open to a new choice before anything is read again, and the
// realised fonts are released before the fonts are reloaded and the lines measured.
void SettingsCommands::toggle_user_specifics() {
    (void)store_.ToggleUserSpecifics();
    store_.SetSettingsHive(SettingsHive::kUnchosen);  // resolved again from the flag as it now stands
    view_.release_font(-1);
    view_.initial_update();
    view_.reload_fonts();
    view_.refresh_lines();
}

void SettingsCommands::bin_command(int32_t id, int32_t bin) {
    const std::string name = bin_value_name(bin);
    const std::string device_key = settings_.device_key(kBins);
    // A reference to the table's own entry, so an assignment to it changes the table at once.
    // Assign and reset store the entry and return; the other commands change only the store and go
    // on to the load at the end, which brings the entry back in step.
    int32_t& source = settings_.bin_source(bin);
    switch (id) {
        case kAssignBin:
        case kAssignDeviceBin: {
            if (!view_.prepare_printer()) return;
            const bool device = id == kAssignDeviceBin;
            // Both assignments start the dialog from the source in the table; they differ in the
            // key that is written.
            const auto chosen = view_.choose_bin(from_utf8(name), source, device);
            if (!chosen) return;
            source = *chosen;
            (void)store_.WriteSettingInt(device ? device_key : std::string(kBins), name, static_cast<uint32_t>(source));
            return;
        }
        case kResetBin:
            // The default is written out as a value under the general key; the setting is not
            // deleted.
            source = default_bin_source(bin);
            (void)store_.WriteSettingInt(kBins, name, static_cast<uint32_t>(source));
            return;
        case kRemoveUserBin: (void)store_.RemoveUserSetting(kBins, name); break;
        case kRevertDeviceBin: (void)store_.RevertSetting(device_key, name); break;
        case kRemoveUserDeviceBin: (void)store_.RemoveUserSetting(device_key, name); break;
    }
    settings_.LoadBinSetting(bin);
}

// The form is kept under the device's key and in no table entry here. The view's initial update
// puts it in force, so it ends all three commands, unless the user cancels or the printer cannot
// be prepared.
void SettingsCommands::form_command(int32_t id) {
    const std::string key = settings_.device_key(kFonts);
    if (id == kChangeDeviceForm) {
        if (!view_.prepare_printer()) return;
        const auto size = view_.choose_paper_size();
        if (!size) return;
        (void)store_.WriteSettingInt(key, "Form", static_cast<uint32_t>(*size));
    } else if (id == kRemoveDeviceForm) {
        (void)store_.RevertSetting(key, "Form");
    } else {
        (void)store_.RemoveUserSetting(key, "Form");
    }
    view_.initial_update();
}

// Lets the user choose a font and saves it, for the device or in general. SaveFontSetting is given
// only the font's number, so the table entry must hold the choice before the save.
void SettingsCommands::change_font(int32_t font, bool device) {
    const LogFont kept = settings_.font(font);
    LogFont start = kept;
    if (!device) {
        // A general change starts from the general font, even where the device's is in force. The
        // load overwrites the table entry, so the copy taken above is put back at once, and the
        // early returns below leave the table unchanged.
        settings_.LoadFontSetting(font, kFonts);
        start = settings_.font(font);
        settings_.font(font) = kept;
    }
    if (!view_.prepare_printer()) return;
    // The message is logged in either case, but shown only where the sink is not silent.
    if (!view_.has_printer_context()) {
        messages_.log(kNoPrinterLog);
        if (!messages_.silent())
            messages_.report({resource_text(kStrNoValidPrinter), kNoPrinterLog}, BoxKind::kInformation);
        return;
    }
    const Resolution screen = view_.screen_resolution();
    const std::u16string title = fill_in(resource_text(device ? kStrChangeDeviceFont : kStrChangeFont),
                                         number_text(font), FontDescription(font));
    // The dialog works in device units of the screen and the table in twips, hence the conversion
    // on the way in and on the way back. Fonts numbered up to 3 are limited to fixed pitch.
    const auto chosen = view_.choose_font(in_device_units(start, screen), title, font <= 3);
    if (!chosen) return;
    // The realised variants were made from the old font, so they must go before the lines are
    // measured again; a cancelled dialog has returned by now and keeps them.
    view_.release_font(font);
    settings_.font(font) = in_twips(*chosen, screen);
    const std::string key = device ? settings_.device_key(kFonts) : std::string(kFonts);
    (void)settings_.SaveFontSetting(font, key);
    // The general font had to pass through the table to be saved. A device's text that is not
    // empty still takes precedence, so then the former entry goes back; without a device or such a
    // text the new font stays.
    if (!device && settings_.has_device() &&
        !store_.GetSettingString(settings_.device_key(kFonts), font_value_name(font)).empty()) {
        settings_.font(font) = kept;  // the device's font stays in force for this document
    }
    view_.refresh_lines();
}

// The change commands leave everything to change_font. Remove and revert touch only the store,
// then share the release, load and refresh at the end. Reset returns by itself, as it settles the
// table entry without a load.
void SettingsCommands::font_command(int32_t id, int32_t font) {
    const std::string name = font_value_name(font);
    const std::string device_key = settings_.device_key(kFonts);
    switch (id) {
        case kChangeFont: change_font(font, false); return;
        case kChangeDeviceFont: change_font(font, true); return;
        case kResetFont: {
            view_.release_font(font);
            // Must be a copy: the default replaces the entry below so that it can be saved, and
            // where the device has a font of its own the copy is put back.
            const LogFont kept = settings_.font(font);
            settings_.font(font) = DefaultFont(font, settings_.locale_charset());
            (void)settings_.SaveFontSetting(font, kFonts);
            if (settings_.has_device() && !store_.GetSettingString(device_key, name).empty())
                settings_.font(font) = kept;
            view_.refresh_lines();
            return;
        }
        case kRemoveUserFont: (void)store_.RemoveUserSetting(kFonts, name); break;
        case kRevertDeviceFont: (void)store_.RevertSetting(device_key, name); break;
        case kRemoveUserDeviceFont: (void)store_.RemoveUserSetting(device_key, name); break;
    }
    view_.release_font(font);
    settings_.LoadFontSetting(font);
    view_.refresh_lines();
}

// A width or height of 0 in the table stands for the font's own metrics. The dialog gets that as a
// flag, together with the measured value, so that it has a real size to start from.
void SettingsCommands::change_spacing(int32_t font, bool device) {
    const int32_t per_line = view_.chars_per_line(font);
    const Spacing spacing = settings_.spacing(font);
    SpacingDialogInput input;
    input.title = fill_in(resource_text(device ? kStrChangeDeviceSpacing : kStrChangeSpacing), number_text(font),
                          FontDescription(font));
    input.font = settings_.font(font);
    input.metrics = view_.measured(font);
    input.horizontal_editable = per_line == 0;
    input.horizontal_metrics = spacing.char_width == 0;
    // Where the document fixes the characters per line, the page decides the width: 11520 twips
    // for 80 characters give 144. This test also keeps the division from a divisor of 0.
    if (per_line != 0)
        input.char_width = view_.printable_width() / per_line;
    else
        input.char_width = spacing.char_width != 0 ? spacing.char_width : input.metrics.average_width;
    input.vertical_metrics = spacing.line_height == 0;
    input.line_height = spacing.line_height != 0 ? spacing.line_height : input.metrics.line_height;
    const auto chosen = view_.choose_spacing(input);
    if (!chosen) return;
    Spacing& entry = settings_.spacing(font);
    // With a fixed number of characters per line the dialog's width was only derived from the
    // page, so the entry keeps its own width and just the line height is taken over.
    if (per_line == 0) entry.char_width = chosen->char_width;
    entry.line_height = chosen->line_height;
    (void)settings_.SaveSpacingSetting(font, device ? settings_.device_key(kFonts) : std::string(kFonts));
    view_.refresh_lines();
}

void SettingsCommands::spacing_command(int32_t id, int32_t font) {
    const std::string name = spacing_value_name(font);
    const std::string device_key = settings_.device_key(kFonts);
    switch (id) {
        case kChangeSpacing: change_spacing(font, false); return;
        case kChangeDeviceSpacing: change_spacing(font, true); return;
        case kResetSpacing:
            // Reset puts the defaults into the entry and saves them under the general key. It then
            // breaks instead of returning, so that the load below settles again which spacing is
            // in force.
            settings_.DefaultSpacing(font);
            (void)settings_.SaveSpacingSetting(font, kFonts);
            break;
        case kRemoveUserSpacing: (void)store_.RemoveUserSetting(kFonts, name); break;
        case kRevertDeviceSpacing: (void)store_.RevertSetting(device_key, name); break;
        case kRemoveUserDeviceSpacing: (void)store_.RemoveUserSetting(device_key, name); break;
    }
    settings_.LoadSpacingSetting(font);
    view_.refresh_lines();
}

// The comparison itself is the value to save: the allow id gives true, the prohibit id false. No
// table entry is loaded here, so a redraw is all that follows.
void SettingsCommands::reordering_command(int32_t id) {
    const std::string device_key = settings_.device_key(kSettings);
    constexpr std::string_view kName = "AllowReordering";
    switch (id) {
        case kAllowReordering:
        case kProhibitReordering: (void)settings_.SaveReorderingSetting(id == kAllowReordering, kSettings); break;
        case kAllowDeviceReordering:
        case kProhibitDeviceReordering:
            (void)settings_.SaveReorderingSetting(id == kAllowDeviceReordering, device_key);
            break;
        case kRemoveUserReordering: (void)store_.RemoveUserSetting(kSettings, kName); break;
        case kRemoveDeviceReordering: (void)store_.RevertSetting(device_key, kName); break;
        case kRemoveUserDeviceReordering: (void)store_.RemoveUserSetting(device_key, kName); break;
    }
    view_.redraw();
}

void SettingsCommands::change_position(bool device) {
    PositionDialogInput input;
    input.title = resource_text(device ? kStrChangeDevicePosition : kStrChangePosition);
    input.position = settings_.position();
    // Worked out from the page as it is now, so the dialog gets a margin that fits the current
    // lines per page and printable height.
    input.legacy_margin = LegacyTopMargin(view_.lines_per_page(), view_.printable_height());
    input.printable_height = view_.printable_height();
    const auto chosen = view_.choose_position(input);
    if (!chosen) return;
    settings_.position() = *chosen;
    (void)settings_.SavePositionSetting(device ? settings_.device_key(kPosition) : std::string(kPosition));
    // The choice went into the table to be saved. After a general change the load settles again
    // which position is in force; after a device change the choice simply stays.
    if (!device) settings_.LoadPositionSetting(view_.lines_per_page(), view_.printable_height());
    view_.redraw();
}

void SettingsCommands::position_command(int32_t id) {
    const std::string device_key = settings_.device_key(kPosition);
    switch (id) {
        case kChangePosition: change_position(false); return;
        case kChangeDevicePosition: change_position(true); return;
        case kResetPosition:
            settings_.ResetPosition();
            (void)settings_.SavePositionSetting(kPosition);
            break;
        case kRemoveUserPosition: (void)store_.RemoveUserSetting(kPosition, kVertical); break;
        case kRevertDevicePosition: (void)store_.RevertSetting(device_key, kVertical); break;
        case kRemoveUserDevicePosition: (void)store_.RemoveUserSetting(device_key, kVertical); break;
    }
    // Reset comes here too, after its save, so that the table follows the store and not the value
    // just put into it. The load needs the page's measures, so the view must be able to give them
    // by now.
    settings_.LoadPositionSetting(view_.lines_per_page(), view_.printable_height());
    view_.redraw();
}

void SettingsCommands::default_printer_command(int32_t id) {
    // Once the user's value is gone another may apply, so the flag is loaded again. The other two
    // ids set it outright, to true for enable and false for disable.
    if (id == kRemoveUserAutoDefaultPrinter) {
        (void)store_.RemoveUserSetting(kSettings, "AutoDefaultPrinter");
        settings_.load_auto_default_printer();
        return;
    }
    (void)settings_.SetAutoDefaultPrinter(id == kEnableAutoDefaultPrinter);
}

void SettingsCommands::aspect_ratio_command(int32_t id, const std::u16string& type) {
    // The type's name serves as the value name under the key, so each barcode type has a ratio of
    // its own.
    const std::string name = to_utf8(type);
    if (id == kRemoveUserAspectRatio) {
        (void)store_.RemoveUserSetting(kAspectRatios, name);
        view_.redraw();
        return;
    }
    uint32_t tenths = store_.GetSettingInt(kAspectRatios, name, 0);
    if (tenths == 0) {
        // Stored before the dialog opens, so that the type's ratio stands in the store from now on; where the write
        // fails, the dialog still opens at the least ratio.
        (void)store_.WriteSettingInt(kAspectRatios, name, 1);
        tenths = 1;
    }
    // The store counts in tenths: 25 opens the dialog at 2.5, and a chosen 3.47 is written as 34,
    // since the cast cuts off the rest. A cancel keeps the stored ratio, including a 1 written
    // just above.
    const auto chosen = view_.choose_aspect_ratio(type, tenths / 10.0);
    if (!chosen) return;
    (void)store_.WriteSettingInt(kAspectRatios, name, static_cast<uint32_t>(*chosen * 10));
    view_.redraw();
}

}  // namespace tarv::print
