#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "print/settings_tables.h"

// The settings menu that a right click on a page opens: its commands, and which of them are shown, checked and
// greyed for what lies under the pointer and what the settings store holds.

namespace tarv::print {

// Commands of the settings menu, and the two barcode tests of the main menu.
enum SettingsCommand : int32_t {
    kUseUserSpecifics = 32839,
    kAssignBin = 32779,
    kResetBin = 32825,
    kRemoveUserBin = 32840,
    kAssignDeviceBin = 32823,
    kRevertDeviceBin = 32824,
    kRemoveUserDeviceBin = 32841,
    kChangeDeviceForm = 32790,
    kRemoveDeviceForm = 32792,
    kRemoveUserDeviceForm = 32842,
    kChangeFont = 32780,
    kResetFont = 32785,
    kRemoveUserFont = 32843,
    kChangeDeviceFont = 32786,
    kRevertDeviceFont = 32789,
    kRemoveUserDeviceFont = 32844,
    kChangeSpacing = 32818,
    kResetSpacing = 32820,
    kRemoveUserSpacing = 32845,
    kChangeDeviceSpacing = 32821,
    kRevertDeviceSpacing = 32822,
    kRemoveUserDeviceSpacing = 32846,
    kAllowReordering = 32830,
    kProhibitReordering = 32831,
    kRemoveUserReordering = 32847,
    kAllowDeviceReordering = 32836,
    kProhibitDeviceReordering = 32837,
    kRemoveDeviceReordering = 32838,
    kRemoveUserDeviceReordering = 32848,
    kChangePosition = 32826,
    kResetPosition = 32827,
    kRemoveUserPosition = 32849,
    kChangeDevicePosition = 32828,
    kRevertDevicePosition = 32829,
    kRemoveUserDevicePosition = 32850,
    kEnableAutoDefaultPrinter = 32832,
    kDisableAutoDefaultPrinter = 32833,
    kRemoveUserAutoDefaultPrinter = 32851,
    kChangeAspectRatio = 32782,
    kRemoveUserAspectRatio = 32852,
    kBarcodeTest = 32778,
    kBarcode2dTest = 32835,
};

/// A command as the menu holds it; a separator has the id 0.
struct MenuCommand {
    int32_t id;
    std::u16string_view text;
    std::u16string_view status;  // the status bar's text; may be empty
};

/// The settings menu, in its order.
std::span<const MenuCommand> settings_menu();
/// The command's entry, or null.
const MenuCommand* find_command(int32_t id);

/// What the right click found.
struct MenuTarget {
    int32_t bin = 0;              // the current page's
    bool font_hit = false;        // a text or a barcode was hit
    int32_t font = 0;             // the hit font
    std::u16string barcode_type;  // empty when no barcode was hit
    bool barcode_has_aspect_ratio = false;
};

struct MenuItemState {
    int32_t id;
    bool shown = true;
    bool enabled = true;
    bool checked = false;
    std::u16string text;  // with its numbers filled in
};

/// The state of every item of settings_menu() but the separators, in its order. Reads the store, and leaves the
/// tables as they were but for the reordering decision, which it reads again.
std::vector<MenuItemState> settings_menu_states(PrintSettings& settings, const MenuTarget& target);

}  // namespace tarv::print
