// The main windows of the client: the top-level window that a process group shares. Each sender speaks the dialect
// of the server type: for type 2 the main-window messages, in which DsNtype, set first, selects the operation; for
// every other type the object messages, in which the attributes say what is changed or wanted.
//
// The link's object counter lives here: every object that the runtime creates on the client takes its id from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarv {

/// The next object id, 11 in a fresh runtime; the counter is raised.
int32_t ds_next_object_id();

/// The attribute of a size request's width and height: flag 0x80 the width, 0x20 the maximum, 0x08 the minimum
/// (0x100, 0x40 and 0x10 for the height), in columns and rows in mode 1, else in pixels. 0 when no flag is set.
int32_t ds_mwindow_width_attr(int32_t mode, int32_t flags);
int32_t ds_mwindow_height_attr(int32_t mode, int32_t flags);

struct ds_mwindow_geometry {
    std::optional<std::pair<int32_t, int32_t>> position;
    int32_t iconic = 0;
    int32_t display = 0;
};

/// The new window's id.
int32_t ds_create_main_window(int32_t pid, int32_t group, std::string_view title, int32_t mode, int32_t flags,
                              const ds_mwindow_geometry* placement = nullptr);
/// The result of the flush.
int ds_rebuild_main_window(int32_t pid, int32_t window, int32_t flag);
void ds_grab_main_window(int32_t pid, int32_t window, int32_t group);
/// Sends nothing when the window's mode cannot be read.
void ds_set_main_window_size(int32_t pid, int32_t window, int32_t flags, int32_t width, int32_t height);
int ds_set_main_window_mode(int32_t pid, int32_t window, int32_t mode, int32_t flags);
void ds_set_main_window_title(int32_t pid, int32_t window, std::string_view title);
/// Sends nothing outside the type 2 dialect.
void ds_change_main_window(int32_t pid, int32_t window, bool flag);
/// Field 1 is field 3 in a right-to-left session.
void ds_set_status_field(int32_t pid, int32_t window, int32_t field, std::string_view text);

// By the waiting protocol: 0 while the reply is awaited.

/// The main window of a window; 0 also for an error reply.
int32_t ds_get_window_main(int32_t pid, int32_t window);
/// 1 when read, -1 for an error reply, the outputs then untouched.
int ds_get_main_window_mode(int32_t pid, int32_t window, int32_t& mode, int32_t& flags);
/// 1 when read; -1 for an error reply, or when the mode cannot be read.
int ds_get_main_window_size(int32_t pid, int32_t window, int32_t& flags, int32_t& width, int32_t& height);
/// 1 when read; 0 also for an error reply. The values stay valid until the next such request.
int ds_get_main_window_attrs(int32_t pid, int32_t window, std::span<const int32_t>& values);

// Synchronous.

/// 1; -1 for an error reply or an unknown process.
int ds_get_main_window_mode_sync(int32_t pid, int32_t window, int32_t& mode);
/// As ds_get_main_window_size: 0 when read, -1 on failure.
int ds_get_main_window_flags(int32_t pid, int32_t window, int32_t& flags, int32_t& width, int32_t& height);
/// The screen's contents: 1 when they came, else 0; an unknown process clears the outputs.
int ds_dump_screen(int32_t pid, int32_t window, int32_t object, std::string& data, int32_t size, int32_t& rows,
                   int32_t& columns);

}  // namespace tarv
