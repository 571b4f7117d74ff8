// console/pages/page_resources.h
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/dialog.h"

/// The texts and dialogs of the property pages. A language library that holds one of their numbers is asked first,
/// as for every other resource of the module; the English ones here are the module's own.
namespace tarv::console {

namespace page_res {
constexpr int32_t kShmConfigCaption = 104, kManagerCaption = 106, kShmManagerCaption = 118;
constexpr int32_t kCollecting = 146, kLoadedObjects = 147, kRemoveFailed = 148;
constexpr int32_t kRestartSharedMemory = 188;
constexpr int32_t kStartAddressRange = 214, kMaxSizeRange = 220, kLoadUserMissing = 222;
constexpr int32_t kConfirmRestart = 261, kConfirmReinstall = 262;
constexpr int32_t kNoDomain = 263, kNoAdministrator = 264, kBadPassword = 267, kPasswordsDiffer = 268;
constexpr int32_t kNoVariableName = 293, kAccountTooLong = 294;
constexpr int32_t kColumnName = 32805, kColumnValue = 32806, kColumnVersion = 32813, kColumnDateTime = 32814,
                  kColumnAffinity = 32815, kColumnVariable = 32823, kChangeFailed = 32826, kColumnType = 32827;

constexpr int32_t kShmObjectsDialog = 142, kShmAreasDialog = 136, kProtocolDialog = 167, kShmConfigDialog = 217,
                  kVersionDialog = 239, kEnvironmentDialog = 240, kAccountDialog = 260;
}  // namespace page_res

/// The text of that number; "RC string id N not found" when there is none.
std::string page_text(int32_t id);
/// The text with %1, %2 ... replaced by the inserts.
std::string page_text(int32_t id, std::initializer_list<std::string_view> inserts);
/// The dialog of that number; the module's own when a language library lacks it.
const Dialog& page_dialog(int32_t id);

}  // namespace tarv::console
