// Further displays of the client, the keyboard moved between displays or switched to another language, and the
// width and height of a window as its last event told them. The senders that need the client's answer follow the
// waiting protocol (waits.h): they answer 0 while it is awaited, the process's request-sent bit then set.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tarv {

/// ChangeServer forms 1 and 2: the mode (and the columns) for the client, answered before they return; the whole
/// runtime waits.
void ds_change_server_type1(int32_t pid, int32_t columns, int32_t mode);
void ds_change_server_type2(int32_t pid, int32_t mode);
/// Forms 3 and 4, which carry nothing but the form; the flush's result (0, or -1 when the write failed).
int ds_change_server_type3();
int ds_change_server_type4();

/// The kind code ("kx debug" 1, "ka debug" 2) or second value of the display-server kind of exactly that name; 0 for
/// another name.
int32_t ds_server_kind_by_name(std::string_view name);
int32_t ds_server_kind_flag_by_name(std::string_view name);

/// The new display's id; 0 for an error reply or a reply without DsNdisplay.
int32_t ds_open_display(int32_t pid, std::string_view name);
/// 1 when the client made the link.
int32_t ds_link_display(int32_t pid, int32_t object, int32_t display);
/// With `link` clear the keyboard goes back, and no display is sent.
int32_t ds_link_keyboard(int32_t pid, int32_t object, int32_t display, bool link);
/// Left in the stream's buffer.
void ds_close_display(int32_t pid, int32_t display);
void ds_set_keyboard_language(int32_t pid, int32_t window, int32_t language);

/// From the process's last event: after a resize any window's, else only that event's window's; 0 otherwise, after a
/// report.
int32_t ds_get_width(int32_t pid, int32_t window);
int32_t ds_get_height(int32_t pid, int32_t window);

/// The object's class, waited for inside the runtime; 0 on a character server, where nothing is sent.
int32_t ds_get_object_type(int32_t pid, int32_t window);
/// A window's attributes: the count, and the values in `values`, which stay valid until the next call; 0 for an
/// error reply, and while the reply is awaited; -1 for an object that is no window.
int32_t ds_get_window_attrs(int32_t pid, int32_t window, std::span<const int32_t>& values);

}  // namespace tarv
