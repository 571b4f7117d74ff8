// The requests that act on a process's windows: their state on the screen, the character windows and what is drawn
// in them, and the questions about their cursor and size. On a character server (type 2) a window's state changes
// with ChangeWindow and an operation in DsNtype; every other server takes ChangeObject with a DsNsetState value.
//
// Each sender takes the request's process first and the window second. Most leave the request in the stream's buffer;
// those that say "flushed" send it at once, so that a burst of drawing reaches the client in few writes.
#pragma once

#include <cstdint>

namespace tarv {

struct mir_process;

/// The server's flag for a sub-object of every input field, which a refresh of mode 1 also brings up to date.
inline constexpr uint32_t kDsFieldObjects = 0x10;
bool ds_field_objects_on();

void ds_map_window(int32_t pid, int32_t window);
void ds_unmap_window(int32_t pid, int32_t window);
void ds_raise_window(int32_t pid, int32_t window);
void ds_lower_window(int32_t pid, int32_t window);
/// Flushed.
void ds_update_window(int32_t pid, int32_t window);
/// Mode 37 redraws the whole window, mode 1 what has changed. Flushed.
void ds_refresh_window(int32_t pid, int32_t window, int32_t mode);

/// New character windows: each takes the next object id, which it returns.
int32_t ds_create_window(int32_t pid, int32_t parent, int32_t rows, int32_t columns, int32_t row, int32_t column,
                         int32_t foreground, int32_t background);
int32_t ds_create_sub_window(int32_t pid, int32_t parent, int32_t context, int32_t rows, int32_t columns, int32_t row,
                             int32_t column);
int32_t ds_create_frame_window(int32_t pid, int32_t parent, int32_t context, int32_t rows, int32_t columns, int32_t row,
                               int32_t column, int32_t y, int32_t x);

void ds_clear_window(int32_t pid, int32_t window, int32_t column, int32_t row, int32_t columns, int32_t rows);
void ds_set_foreground(int32_t pid, int32_t window, int32_t colour);
void ds_set_background(int32_t pid, int32_t window, int32_t colour);
/// Both flushed.
void ds_cursor_off(int32_t pid, int32_t window);
void ds_cursor_on(int32_t pid, int32_t window);
void ds_move_cursor(int32_t pid, int32_t window, int32_t row, int32_t column);
void ds_beep(int32_t pid, int32_t window);
void ds_clear_to_end(int32_t pid, int32_t window);
void ds_attribute_add(int32_t pid, int32_t window, int32_t attribute);
void ds_attribute_remove(int32_t pid, int32_t window, int32_t attribute);
void ds_set_attribute(int32_t pid, int32_t window, int32_t attribute);
void ds_window_reset(int32_t pid, int32_t window);
/// Mode 1 sets the attribute on the part of the line, mode 2 takes it off.
void ds_clear_line_part(int32_t pid, int32_t window, int32_t row, int32_t column, int32_t columns, int32_t attribute,
                        int32_t mode);
void ds_clear_attr_on(int32_t pid, int32_t window, int32_t row, int32_t column, int32_t columns, int32_t attribute);
void ds_clear_attr_off(int32_t pid, int32_t window, int32_t row, int32_t column, int32_t columns, int32_t attribute);
/// Both flushed.
void ds_move_window(int32_t pid, int32_t window, int32_t row, int32_t column);
void ds_resize_window(int32_t pid, int32_t window, int32_t rows, int32_t columns);
void ds_scroll_window(int32_t pid, int32_t window);
void ds_no_scroll(int32_t pid, int32_t window);
enum class DsInputMode : int32_t { kInsert = 1, kOverwrite = 2 };
/// Flushed.
void ds_set_input_mode(int32_t pid, int32_t window, DsInputMode mode);

/// The window's cursor, waited for inside the runtime. 1 when read; for an error reply -1, the outputs untouched.
int32_t ds_data_input(int32_t pid, int32_t window, int32_t& row, int32_t& column);
/// By the waiting protocol of the current process: 1 when read, 0 while awaited, -1 for an error reply (the outputs
/// then untouched). While the process awaits the client's field input the question is not sent: the answer to that
/// comes first.
int32_t ds_get_cursor(int32_t pid, int32_t window, int32_t& row, int32_t& column);
/// The same for the window's size; not sent while the process waits for the display server already.
int32_t ds_window_size(int32_t pid, int32_t window, int32_t& rows, int32_t& columns);

}  // namespace tarv
