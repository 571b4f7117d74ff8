#include "console/pages/page_resources.h"

#include <algorithm>

#include "console/messages.h"
#include "console/resources.h"
#include "util/strings.h"

namespace tarv::console {
namespace {

using namespace page_res;
namespace style = control_style;

constexpr StringResource kTexts[] = {
    {kShmConfigCaption, "Shared Memory Configuration"},
    {kManagerCaption, "Zelto Halden Service Manager"},
    {kShmManagerCaption, "Shared Memory Manager"},
    {kCollecting, "Collecting information..."},
    {kLoadedObjects, "Loaded objects:"},
    {kRemoveFailed, "Removing object %1 failed"},
    {kRestartSharedMemory, "Restart the Zelto Halden Shared Memory Service in order for changes to take effect"},
    {kStartAddressRange, "You must enter a value between %1 and %2 for the startaddress."},
    {kMaxSizeRange, "You must enter a value between %1 and %2 MB for the maximum shared memory size."},
    {kLoadUserMissing, "You must enter the name of the user who will be used to load shared memory."},
    {kConfirmRestart, "(Re)start the '%1' service in order for changes to take effect?"},
    {kConfirmReinstall, "(Re)install the '%1' service in order for changes to take effect?"},
    {kNoDomain, "No domain, or invalid account specified. Please specify another account"},
    {kNoAdministrator, "The account specified does not have Administrator rights on local system"},
    {kBadPassword, "Invalid account or bad password specified"},
    {kPasswordsDiffer, "Passwords are not identical"},
    {kNoVariableName, "You must enter the name of the variable."},
    {kAccountTooLong, "The account of the '%1' service is longer than %2 characters and cannot be shown."},
    {kColumnName, "Name"},
    {kColumnValue, "Value                      "},
    {kColumnVersion, "Version"},
    {kColumnDateTime, "Date/Time"},
    {kColumnAffinity, "Process Affinity"},
    {kColumnVariable, "Variable"},
    {kChangeFailed, "Failed to change properties of the service"},
    {kColumnType, "Type"},
};

constexpr Control kEnvironmentControls[] = {
    {ControlKind::group_box, 254, "Tarv Environment Variables", 7, 7, 238, 200},
    {ControlKind::list_view, 217, "", 14, 20, 224, 120, style::single_select | style::full_row},
    {ControlKind::label, -1, "Variable:", 14, 148, 40, 8},
    {ControlKind::edit, 1000, "", 58, 146, 180, 12},
    {ControlKind::label, -1, "Value:", 14, 166, 40, 8},
    {ControlKind::edit, 1005, "", 58, 164, 180, 12},
    {ControlKind::button, 218, "&Set", 132, 184, 50, 14},
    {ControlKind::button, 219, "&Delete", 188, 184, 50, 14},
};

constexpr Control kAccountControls[] = {
    {ControlKind::radio_button, 1008, "System account", 14, 14, 120, 10, style::group},
    {ControlKind::radio_button, 1009, "This account", 14, 30, 120, 10},
    {ControlKind::label, 207, "&User:", 28, 48, 70, 8},
    {ControlKind::edit, 209, "", 100, 46, 130, 12},
    {ControlKind::label, 208, "Pass&word:", 28, 66, 70, 8},
    {ControlKind::edit, 206, "", 100, 64, 130, 12, style::password},
    {ControlKind::label, 210, "&Confirm Password:", 28, 84, 70, 8},
    {ControlKind::edit, 258, "", 100, 82, 130, 12, style::password},
};

constexpr Control kProtocolControls[] = {
    {ControlKind::group_box, -1, "Connection protocol", 7, 7, 238, 60},
    {ControlKind::check_box, 1017, "&Rexec", 14, 20, 100, 10},
    {ControlKind::check_box, 1023, "&TarvLogin", 14, 34, 100, 10},
    {ControlKind::check_box, 253, "&SSPI", 14, 48, 100, 10},
    {ControlKind::group_box, -1, "Connection port", 7, 72, 238, 30},
    {ControlKind::edit, 1006, "", 14, 84, 60, 12, style::digits},
    {ControlKind::group_box, -1, "Tarv Windows Desktop size", 7, 107, 238, 30},
    {ControlKind::edit, 257, "", 14, 119, 60, 12},
    {ControlKind::label, -1, "in KB", 80, 121, 40, 8},
};

constexpr Control kShmConfigControls[] = {
    {ControlKind::group_box, -1, "Memory options", 7, 7, 238, 62},
    {ControlKind::check_box, 256, "Let system determine start address", 14, 18, 200, 10},
    {ControlKind::label, -1, "&Start address", 14, 34, 80, 8},
    {ControlKind::edit, 1007, "", 100, 32, 110, 12},
    {ControlKind::label, -1, "Ma&ximum size (MB)", 14, 52, 80, 8},
    {ControlKind::edit, 1014, "", 100, 50, 40, 12, style::digits},
    {ControlKind::up_down, 1016, "", 140, 50, 10, 12},
    {ControlKind::group_box, -1, "Load options", 7, 74, 238, 76},
    {ControlKind::check_box, 1020, "Load shared memory at startup", 14, 86, 150, 10},
    {ControlKind::button, 114, "&Load", 190, 84, 48, 14},
    {ControlKind::label, 1025, "Load as &user", 14, 102, 80, 8},
    {ControlKind::edit, 1022, "", 100, 100, 70, 12},
    {ControlKind::radio_button, 107, "Log all messages", 14, 118, 100, 10, style::group},
    {ControlKind::radio_button, 109, "Log errors only", 14, 130, 100, 10},
    {ControlKind::radio_button, 111, "Silent", 120, 118, 80, 10},
    {ControlKind::group_box, -1, "Information", 7, 155, 238, 28},
    {ControlKind::label, -1, "Currently Used:", 14, 168, 80, 8},
    {ControlKind::edit, 1000, "", 100, 166, 80, 12, style::read_only},
    {ControlKind::group_box, -1, "Settings", 7, 188, 238, 26},
    {ControlKind::check_box, 1024, "Maintain shared memory timer", 14, 200, 150, 10},
};

constexpr Control kShmObjectsControls[] = {
    {ControlKind::label, 1030, "", 7, 7, 200, 8},
    {ControlKind::list_box, 1028, "", 7, 18, 238, 160, style::sorted},
    {ControlKind::button, 4, "&Remove object", 7, 184, 70, 14},
    {ControlKind::button, 218, "Refresh", 195, 184, 50, 14},
};

constexpr Control kShmAreasControls[] = {
    {ControlKind::list_box, 122, "", 7, 7, 238, 191},
};

constexpr Control kVersionControls[] = {
    {ControlKind::list_view, 214, "", 7, 7, 238, 191, style::single_select | style::full_row},
};

constexpr Dialog kDialogs[] = {
    {kEnvironmentDialog, "Environment", 252, 214, kEnvironmentControls},
    {kAccountDialog, "Account Configuration", 252, 214, kAccountControls},
    {kProtocolDialog, "Protocol Configuration", 252, 214, kProtocolControls},
    {kShmConfigDialog, "Shared Memory Configuration", 252, 220, kShmConfigControls},
    {kShmObjectsDialog, "Shared Memory Objects", 252, 205, kShmObjectsControls},
    {kShmAreasDialog, "Shared Memory Areas", 252, 205, kShmAreasControls},
    {kVersionDialog, "Version Info for Binaries", 252, 205, kVersionControls},
};

constexpr Dialog kNoDialog{0, "", 0, 0, {}};

}  // namespace

std::string page_text(int32_t id) {
    if (std::optional<std::string> text = resources().string(id)) return *text;
    const auto found = std::ranges::find(kTexts, id, &StringResource::id);
    if (found == std::end(kTexts)) return formatted("RC string id %d not found", id);
    return std::string(found->text);
}

std::string page_text(int32_t id, std::initializer_list<std::string_view> inserts) {
    return insert_texts(page_text(id), inserts);
}

const Dialog& page_dialog(int32_t id) {
    if (const Dialog* dialog = resources().dialog(id)) return *dialog;
    const auto found = std::ranges::find(kDialogs, id, &Dialog::id);
    return found == std::end(kDialogs) ? kNoDialog : *found;
}

}  // namespace tarv::console
