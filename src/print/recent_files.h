#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "print/settings_store.h"

// The list of recently opened files that the program keeps in the user's settings, "Recent File List" with the values
// File1 to File4, the most recent first: read at the start, written at the end.

namespace tarv::print {

inline constexpr size_t kRecentFileCount = 4;

class RecentFiles {
public:
    /// Reads the user's list; values that are missing or empty end it.
    void load(SettingsStore& store);
    /// Puts `path` first; a path that stands in the list already moves, and the oldest beyond four go.
    void add(std::string_view path);
    /// Writes the list into the user's settings and removes the values of places that it does not fill.
    platform::Status save(SettingsStore& store) const;

    const std::vector<std::string>& files() const { return files_; }

private:
    std::vector<std::string> files_;
};

}  // namespace tarv::print
