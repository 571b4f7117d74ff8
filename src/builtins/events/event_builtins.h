#pragma once

#include "vm/builtin_registry.h"
#include "vm/process/extension.h"

namespace tarv::builtins {

/// Whether a process has asked to hear of its sockets by events.
struct IoEventWish : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    bool wanted = false;
};

BuiltinFamily event_builtins();

}  // namespace tarv::builtins
