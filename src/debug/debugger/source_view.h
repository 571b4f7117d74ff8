#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "debug/debugger/records.h"

// The terminal debugger's windows: the command pane (a status strip, the message window and the command line), the
// source pane with its current-line marker and breakpoint marks, and the stack pane; the source texts shown in them;
// and the layout and history kept in the user's file. A remote debugger has no windows: its sources are loaded and
// registered without their text.

namespace tarv::debugger {

void debug_windows_create(DebugRecord& record);
void debug_source_view_open(DebugRecord& record, std::string_view source);
/// Reads the source and registers its object; null when no source file is found.
DebugObject* debug_object_load(DebugRecord& record, std::string_view source);
/// Splits a source text into its lines; the last one need not end with a newline.
std::vector<std::string> debug_split_lines(std::string_view text);

void debug_show_line(DebugRecord& record, DebugObject& object, int32_t line);
void debug_draw_page(DebugRecord& record, const DebugObject& object, int32_t first);
void debug_draw_line(DebugRecord& record, const DebugObject& object, int32_t line);
void debug_move_marker(DebugRecord& record, DebugObject& object, int32_t line);
void debug_show_marker(DebugRecord& record, bool on);
void debug_move_cursor_line(DebugRecord& record, const DebugObject& object, int32_t line);
/// The identifier under a screen column of a source line, in lower case.
std::optional<std::string> debug_word_at(const DebugObject& object, int32_t line, int32_t column);
bool debug_line_visible(const DebugRecord& record, const DebugObject& object, int32_t line);
void debug_window_clear(int32_t window);
void debug_set_split(DebugRecord& record, int32_t rows);
void debug_resize_frame(DebugRecord& record, int32_t columns, int32_t lines);
void debug_resize_stack(DebugRecord& record, int32_t columns, int32_t lines);
/// The dialogs that place the source and the command pane in the embedded layout.
void debug_dim_source(DebugRecord& record);
void debug_dim_command(DebugRecord& record);
/// After the debugger's window was resized, or a split button: the panes again, the split moved by `split_change`.
void debug_relayout(DebugRecord& record, int32_t split_change);

/// " Executing:%s:%05d - Source:%s" in the command strip.
void debug_status_line(DebugRecord& record);

void debug_layout_load(DebugRecord& record);
void debug_layout_save(const DebugRecord& record);

/// The name of a source as the windows show it: after the host and without directories.
std::string debug_short_name(std::string_view source);

}  // namespace tarv::debugger
