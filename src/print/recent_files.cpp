/*
 * Keeps a short most-recent-first list of paths between runs in the user's settings. load replaces
 * the list in memory, add changes only memory, and nothing reaches the store until save writes the
 * list back.
 */
#include "print/recent_files.h"

#include <algorithm>

namespace tarv::print {

namespace {

constexpr std::string_view kRecentFileKey = "Recent File List";

std::string value_name(size_t index) {
    return "File" + std::to_string(index + 1);
}

}  // namespace

void RecentFiles::load(SettingsStore& store) {
    const SettingsHiveScope user(store, SettingsHive::kUser);
    files_.clear();
    for (size_t index = 0; index < kRecentFileCount; ++index) {
        std::string path = store.GetSettingString(kRecentFileKey, value_name(index));
        if (path.empty()) break;
        files_.push_back(std::move(path));
    }
}

void RecentFiles::add(std::string_view path) {
    if (path.empty()) return;
    // Removing the old entry first keeps each path once; the comparison is exact, so paths that
    // differ only in case both stay.
    std::erase(files_, path);
    files_.insert(files_.begin(), std::string(path));
    if (files_.size() > kRecentFileCount) files_.resize(kRecentFileCount);
}

platform::Status RecentFiles::save(SettingsStore& store) const {
    const SettingsHiveScope user(store, SettingsHive::kUser);
    for (size_t index = 0; index < kRecentFileCount; ++index) {
        const std::string name = value_name(index);
        // Places beyond the list are removed, since load would otherwise read a leftover File3
        // after a list of two.
        if (index < files_.size()) {
            if (auto written = store.WriteSettingString(kRecentFileKey, name, files_[index]); !written) return written;
        } else if (store.HasUserSetting(kRecentFileKey, name)) {
            if (auto removed = store.RemoveUserSetting(kRecentFileKey, name); !removed) return removed;
        }
    }
    return platform::Status();
}

}  // namespace tarv::print
