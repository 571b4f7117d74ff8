#include "console/resources.h"

#include <algorithm>

namespace tarv::console {
namespace {

using namespace command;

constexpr StringResource kStrings[] = {
    {res::kSnapInName, "Zelto Halden Service Manager"},
    {res::kProvider, "Zelto"},
    {res::kDescription, "Snap-in to manage QRVs."},
    {res::kShmAttachFailed, "Attaching to Shared Memory failed. Check whether Shared Memory Manager is running."},
    {res::kShmAttach32Bit, "Cannot attach to Shared Memory of a 32-bit QRV"},
    {res::kShmManager, "Shared Memory Manager"},
    {res::kLoadedShmTitle, "Loaded Shared Memory"},
    {res::kShmAreasTitle, "Shared Memory Areas"},
    {res::kEnvironmentTitle, "Environment"},
    {res::kVersionTitle, "Version"},
    {res::kShmConfigTitle, "Shared Memory Config"},
    {res::kProtocolTitle, "Protocol Configuration"},
    {res::kAccountTitle, "Account Configuration"},
    {res::kValueColumn, "Value                      "},
    {res::kQrvDetails, "QRV Details"},
    {res::kNameColumn, "Name"},
    {res::kTaskInstall, "Install this service"},
    {res::kTaskStart, "Start service"},
    {res::kTaskStop, "Stop service"},
    {res::kTaskRemove, "Remove the service"},
    {res::kTaskInstallHelp, "Make this service available to the environment"},
    {res::kTaskStartHelp, "Startup this service on the system"},
    {res::kTaskStopHelp, "Stop the selected service"},
    {res::kTaskRemoveHelp, "(Stop and) Remove the service from this computer"},
    {res::kTaskStartAll, "Start all services"},
    {res::kTaskStopAll, "Stop all services"},
    {res::kTaskStartAllHelp, "Start all installed services on this computer"},
    {res::kTaskStopAllHelp, "Stop all running services on this computer"},
    {res::kTaskStartQrv, "Start QRV"},
    {res::kTaskStopQrv, "Stop QRV"},
    {res::kTaskStartQrvHelp, "Start all installed services for selected QRV"},
    {res::kTaskStopQrvHelp, "Stop all running services for selected QRV"},
    {kStartQrv, "Start the selected QRV"},
    {kStopQrv, "Stop the selected QRV"},
    {kStartAll, "Start all services"},
    {kStopAll, "Stop all services"},
    {kStartService, "Start this service"},
    {kStopService, "Stop this service"},
    {kInstallService, "Install this service"},
    {kRemoveService, "Remove this service"},
    {kServiceDetails, "Display the executable path of the Service"},
    {res::kServiceDetails, "The Service Executable Path is %1"},
    {res::kStartFailed, "Failed to start the Service"},
    {res::kStopFailed, "Failed to stop the Service"},
    {res::kRemoveFailed, "Failed to remove the service"},
    {res::kInstallFailed, "Failed to install the service"},
    {res::kCannotConnect, "Failed to Connect to Tarv. This property can not be viewed at this time."},
};

constexpr MenuEntry kComputerEntries[] = {{"&Start all services", kStartAll}, {"S&top all services", kStopAll}};
constexpr MenuEntry kEnvironmentEntries[] = {{"&Start QRV", kStartQrv}, {"S&top QRV", kStopQrv}};
constexpr MenuEntry kServiceEntries[] = {{"&Start service", kStartService},
                                         {"S&top service", kStopService},
                                         {"&Install service", kInstallService},
                                         {"&Remove service", kRemoveService},
                                         {"Service &details", kServiceDetails}};
constexpr MenuPopup kComputerPopups[] = {{"Computer", kComputerEntries}};
constexpr MenuPopup kEnvironmentPopups[] = {{"QRV", kEnvironmentEntries}};
constexpr MenuPopup kServicePopups[] = {{"Service", kServiceEntries}};

constexpr MenuResource kMenus[] = {
    {res::kRootMenu, {}},
    {res::kComputerMenu, kComputerPopups},
    {res::kEnvironmentMenu, kEnvironmentPopups},
    {res::kServiceMenu, kServicePopups},
};

constexpr int32_t kEnvironmentButtons[] = {kStartQrv, kStopQrv};
constexpr int32_t kServiceButtons[] = {kInstallService, kRemoveService, kServiceDetails, kStartService, kStopService};
constexpr int32_t kComputerButtons[] = {kStartAll, kStopAll};

constexpr ToolbarResource kToolbars[] = {
    {res::kEnvironmentToolbar, kEnvironmentButtons},
    {res::kServiceToolbar, kServiceButtons},
    {res::kComputerToolbar, kComputerButtons},
};

constexpr BitmapResource kBitmaps[] = {
    {res::kLargeImages, "images32.png", 22},
    {res::kSmallImages, "images16.png", 22},
    {res::kSnapInIcon, "snapin.png", 1},
    {res::kLargeFolder, "folder32.png", 1},
    {res::kSmallFolder, "folder16.png", 1},
    {res::kCpuOff, "cpu_off.png", 1},
    {res::kCpuOn, "cpu_on.png", 1},
    {res::kEnvironmentToolbar, "toolbar227.png", 2},
    {res::kServiceToolbar, "toolbar228.png", 5},
    {res::kComputerToolbar, "toolbar229.png", 2},
};

constexpr ControlColumn kNoColumns[] = {{"#CPU", -1}};
constexpr Control kAffinityControls[] = {
    {ControlKind::list_view, 232, "", 7, 12, 336, 147, 0, kNoColumns},
    {ControlKind::button, 242, "&Ok", 252, 163, 45, 13},
    {ControlKind::button, 270, "&Cancel", 298, 163, 45, 13},
};
constexpr Dialog kAffinityDialog{res::kAffinityDialog, "Change Affinity Mask", 351, 183, kAffinityControls};
constexpr const Dialog* kDialogs[] = {&kAffinityDialog};

constexpr ResourceTable kOwnResources{kStrings, kMenus, kToolbars, kBitmaps, kDialogs};

template <class Entry>
const Entry* find(std::span<const Entry> entries, int32_t id) {
    const auto found = std::ranges::find(entries, id, &Entry::id);
    return found == entries.end() ? nullptr : &*found;
}

}  // namespace

const ResourceTable& own_resources() {
    return kOwnResources;
}

ResourceModule::ResourceModule() : table_(&own_resources()) {}

std::optional<std::string> ResourceModule::string(int32_t id) const {
    const StringResource* found = find(table_->strings, id);
    if (!found || found->text.empty()) return std::nullopt;
    return std::string(found->text);
}

const MenuResource* ResourceModule::menu(int32_t id) const {
    return find(table_->menus, id);
}

const ToolbarResource* ResourceModule::toolbar(int32_t id) const {
    return find(table_->toolbars, id);
}

std::optional<ImageStrip> ResourceModule::bitmap(int32_t id) const {
    const BitmapResource* found = find(table_->bitmaps, id);
    if (!found) return std::nullopt;
    return ImageStrip{directory_ + "/html/" + std::string(found->file)};
}

const Dialog* ResourceModule::dialog(int32_t id) const {
    const auto found = std::ranges::find(table_->dialogs, id, [](const Dialog* dialog) { return dialog->id; });
    return found == table_->dialogs.end() ? nullptr : *found;
}

ResourceModule& resources() {
    static ResourceModule module;
    return module;
}

}  // namespace tarv::console
