// console/resources.h
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/dialog.h"
#include "console/host.h"

/// The texts, menus, tool bars, dialogs and images of the service manager, by their resource numbers. The module's
/// own are English; a language library (env/system/language_resources.h) holds the same numbers in its language and
/// answers `kResourceTableExport`. Images are PNG files in the folder "html" beside the module.
namespace tarv::console {

struct StringResource {
    int32_t id;
    std::string_view text;
};

struct MenuEntry {
    std::string_view text;
    int32_t command;
    uint32_t flags = 0;  // menu_flag
};

/// A menu's popups, in the order of the console's insertion points: top, new, task, view.
struct MenuPopup {
    std::string_view text;
    std::span<const MenuEntry> entries;
};

struct MenuResource {
    int32_t id;
    std::span<const MenuPopup> popups;
};

/// A tool bar's buttons, by their commands; its images are the bitmap of the same number, a button to an image.
struct ToolbarResource {
    int32_t id;
    std::span<const int32_t> commands;
};

struct BitmapResource {
    int32_t id;
    std::string_view file;  // in the folder html
    int32_t count;          // images in the strip
};

struct ResourceTable {
    std::span<const StringResource> strings;
    std::span<const MenuResource> menus;
    std::span<const ToolbarResource> toolbars;
    std::span<const BitmapResource> bitmaps;
    std::span<const Dialog* const> dialogs;
};

/// What a language library exports: `const ResourceTable* tarvman_resources()`.
inline constexpr const char* kResourceTableExport = "tarvman_resources";
using ResourceTableFunction = const ResourceTable*();

/// The module's own English resources.
const ResourceTable& own_resources();

/// Where the resources come from: the language library's table while one is in use, else the module's own.
class ResourceModule {
public:
    ResourceModule();

    void use(const ResourceTable* table) { table_ = table ? table : &own_resources(); }
    bool is_own() const { return table_ == &own_resources(); }
    /// The folder whose "html" holds the images.
    void set_directory(std::string directory) { directory_ = std::move(directory); }
    const std::string& directory() const { return directory_; }

    std::optional<std::string> string(int32_t id) const;
    /// The text, or empty when there is none.
    std::string text(int32_t id) const { return string(id).value_or(""); }
    const MenuResource* menu(int32_t id) const;
    const ToolbarResource* toolbar(int32_t id) const;
    std::optional<ImageStrip> bitmap(int32_t id) const;
    const Dialog* dialog(int32_t id) const;

private:
    const ResourceTable* table_;
    std::string directory_;
};

/// The resource module of this process.
ResourceModule& resources();

/// The resource numbers that the code names.
namespace res {
constexpr int32_t kSnapInName = 106, kProvider = 108, kDescription = 109;
constexpr int32_t kShmAttachFailed = 115, kShmAttach32Bit = 116, kShmManager = 118;
constexpr int32_t kLoadedShmTitle = 120, kShmAreasTitle = 123, kEnvironmentTitle = 126, kVersionTitle = 127,
                  kShmConfigTitle = 128, kProtocolTitle = 150, kAccountTitle = 259;
constexpr int32_t kValueColumn = 131, kQrvDetails = 132, kNameColumn = 133;
constexpr int32_t kTaskInstall = 181, kTaskStart = 170, kTaskStop = 180, kTaskRemove = 182, kTaskInstallHelp = 183,
                  kTaskStartHelp = 184, kTaskStopHelp = 185, kTaskRemoveHelp = 186;
constexpr int32_t kTaskStartAll = 171, kTaskStopAll = 172, kTaskStartAllHelp = 173, kTaskStopAllHelp = 174,
                  kTaskStartQrv = 175, kTaskStopQrv = 176, kTaskStartQrvHelp = 177, kTaskStopQrvHelp = 178;
constexpr int32_t kRootMenu = 103, kComputerMenu = 190, kEnvironmentMenu = 202, kServiceMenu = 223;
constexpr int32_t kEnvironmentToolbar = 227, kServiceToolbar = 228, kComputerToolbar = 229;
constexpr int32_t kLargeImages = 215, kSmallImages = 219, kSnapInIcon = 244, kLargeFolder = 245, kSmallFolder = 247;
constexpr int32_t kAffinityDialog = 249, kCpuOff = 250, kCpuOn = 251;
constexpr int32_t kServiceDetails = 32790, kStartFailed = 32794, kStopFailed = 32795, kRemoveFailed = 32796,
                  kInstallFailed = 32797, kCannotConnect = 32821;
}  // namespace res

/// The commands of the menus and tool bars.
namespace command {
constexpr int32_t kStartQrv = 32768, kStopQrv = 32772;
constexpr int32_t kStartAll = 32783, kStopAll = 32771;
constexpr int32_t kStartService = 32785, kStopService = 32773, kInstallService = 32780, kRemoveService = 32782,
                  kServiceDetails = 32789;
}  // namespace command

}  // namespace tarv::console
