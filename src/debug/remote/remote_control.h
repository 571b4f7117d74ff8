#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "debug/debugger/records.h"
#include "vm/process/process.h"

// What a debugging client in another 4GL process reaches of the process that it debugs: its debugger state, its
// symbols, and line breakpoints set by the name of an object that may not be loaded yet. The notifications that tell
// the client what happens to the process go out as kelm messages with the mask "kelm.debug".

namespace tarv::debugger {

inline constexpr std::string_view kDebugMask = "kelm.debug";

/// Lets the debugger's notifications out as kelm messages. The runtime calls this once, before its first process.
void plug_in_remote_debugger();

/// The debugger state of the process that a client debugs, or null when it has no record. A process keeps one state
/// for itself and its clients: the machine saves its interpreter state in the process when it leaves it.
DebugState* debug_state_of_target(const mir_process& process);

/// Every external symbol of the process, in the order of their names, until `visit` gives 0: 0 when it stopped the
/// walk, else 1.
int debug_walk_external_symbols(const mir_process& process, const std::function<int(mir_symbol& symbol)>& visit);

/// Makes the process's debugger state the current one (none when it has no record); returns the process of the
/// state that was current before, or null.
mir_process* debug_use_process(mir_process* process);

/// The record of a process under a remote debugger, or null.
DebugRecord* remote_record(const mir_process& process);

/// While it lives, the debugger works in the debugged process on behalf of the client: the debugged process is the
/// current one, so that names are sought as its running function sees them and no terminal output is made, and its
/// state is the debugger's current one. Both are restored afterwards.
class TargetScope {
public:
    explicit TargetScope(mir_process& target);
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;
    ~TargetScope();

private:
    CurrentProcessScope current_;
    DebugState* previous_state_;
};

/// The first loaded instance of that object in the process, or null.
oic_instance* debug_find_object(const mir_process& process, std::string_view object_name);

/// A symbol of the process: with a function name its local of that name, else one of the object, else a global.
/// Null when the object is not loaded or no such symbol exists.
mir_symbol* debug_target_symbol(const mir_process& process, std::string_view object_name,
                                std::string_view function_name, std::string_view symbol_name);

/// The object of that name under the debugger of the current state, or null.
DebugObject* debug_known_object(std::string_view object_name);

// Line breakpoints by the object's name, in the current state. An object that is not under the debugger yet keeps
// its breakpoints pending: 4.

/// 0 set, 2 no statement at the line, 3 set already, 4 pending.
int32_t debug_break_set_by_name(std::string_view object_name, uint32_t line);
/// 0 deleted, 1 no such line, 3 no breakpoint; without the object 4 when pending ones were cancelled, else 3.
int32_t debug_break_delete_by_name(std::string_view object_name, uint32_t line);
/// As the debugger's toggle; without the object a pending breakpoint is cancelled or added: 4.
int32_t debug_break_toggle_by_name(std::string_view object_name, uint32_t line);

}  // namespace tarv::debugger
