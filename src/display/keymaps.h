// The user's session file, which opens programs in main windows of their own when a session starts, and the key
// maps, which bind keys of the client to a text, a program, a child program, an action or another key map. A key
// press is looked up in the key map before it reaches a queue.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/main_windows.h"

namespace tarv {

struct DsEvent;
struct mir_process;

enum class DsKeymapType : int32_t { kString = 1, kProcess = 2, kSubprocess = 3, kAction = 4, kKeymap = 5 };
enum DsKeymapAction : int32_t { kDsActionKill = 1, kDsActionAbort = 2, kDsActionDebug = 3, kDsActionRestart = 4 };

struct ds_keymap_entry {
    int32_t key = 0;
    DsKeymapType type = DsKeymapType::kString;
    std::string text;    // the decoded text, the program, or the key map's file
    int32_t action = 0;  // of an action
};

/// The binding of a key code; null when it has none.
const ds_keymap_entry* ds_keymap_find(int32_t key);
size_t ds_keymap_size();
/// The text of a string binding: backslash escapes decoded, at most 223 bytes.
std::string ds_keymap_string(std::string_view text);
/// Takes a binding out of the table, with its text.
void ds_keymap_remove(const ds_keymap_entry& binding);

/// Removes every binding and adds the three defaults.
void ds_keymap_defaults();
/// Replaces the bindings by those of a key-map file under lib/user; an empty name means the resource keymap. A file
/// that cannot be opened changes nothing.
void ds_load_keymap(std::string_view name = {});
/// 0 for an unknown name, which is reported.
int32_t ds_action_value(std::string_view name);
std::string ds_action_name(int32_t action);

/// Runs the binding of the key press's code: false when the key has none, and the press is then to be queued.
bool ds_run_key_binding(DsEvent& event, int32_t key);

/// Runs `start` on behalf of the process in a new main window, which the started program takes over as the leader of
/// a group of its own; the process then has its former main window back. What `start` gives.
mir_process* ds_start_in_window(mir_process& process, std::string_view title, const ds_mwindow_geometry* placement,
                                const std::function<mir_process*()>& start);

/// A program in a new main window, leading a group of its own; with bit 0x4 of the user's exec_perms only.
void ds_start_in_main_window(std::string_view program, mir_process& process);
/// A program as a child of the process.
void ds_start_subprocess(std::string_view program, mir_process& process);

struct DsSessionLine {
    std::string program;
    ds_mwindow_geometry placement;
    std::vector<std::string> arguments;
};
/// Nothing for an empty line or a comment.
std::optional<DsSessionLine> ds_parse_session_line(std::string_view line);
/// Starts the programs of the session file named by the resource sessions, on behalf of the process.
void ds_execute_session_file(mir_process& process);

/// Sets up the key maps at the handshake, and gives the dispatch the key bindings, signal 7 and the programs of the
/// signals that start one.
void ds_install_key_maps();

}  // namespace tarv
