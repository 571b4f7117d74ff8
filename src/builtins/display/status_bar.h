// The status bar of a process's main window: five fields that the process sets and switches on and off. Processes
// that share a main window take turns at it: the one that came to run last shows its fields, and the others keep
// theirs until they run again.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "vm/builtin_registry.h"
#include "vm/ports.h"
#include "vm/process/extension.h"

namespace tarv::builtins {

enum StatusBarBit : uint32_t { kStatusBarOn = 2, kStatusBarHidden = 4, kStatusFieldsChanged = 8 };

inline constexpr size_t kStatusFields = 5;
inline constexpr size_t kStatusFieldBytes = 60;
inline constexpr int32_t kStatusFieldColumns = 15;

struct ProcessStatusBar final : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    uint32_t status = kStatusBarHidden;  // StatusBarBit: not shown yet
    std::array<std::string, kStatusFields> fields;
};

/// Sets field 1 to 5 of the process as the built-ins do: field 1 always takes the process's own name. Nothing while
/// its bar is off; sent when it has a main window and the text changed.
void status_field_text(mir_process& process, int32_t field, std::string_view text);

/// Shows the process's fields in its main window and hides those of the others that share it.
void status_bar_show(mir_process& process);

/// Shows a process's fields again when it comes to run with its bar on and hidden.
ProcessObserver& status_bar_observer();

BuiltinFamily status_bar_builtins();

}  // namespace tarv::builtins
