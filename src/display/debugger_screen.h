#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vm/events/event.h"

// What the terminal debugger asks of the display: character windows in main windows of its own or of the process it
// debugs, text with attribute bytes, a button bar, and a command line or a key read from the user. Window ids are
// those of the display; 0 is none. The runtime plugs in the display's form once a client is connected; a test plugs in
// one that keeps the text and plays a script.

namespace tarv {

struct mir_process;

class DebuggerScreen {
public:
    virtual ~DebuggerScreen() = default;

    struct Button {
        int32_t id;
        std::string label;
    };

    /// A main window of the debugged process in `group`, with the size settings of both kinds (80 by 24 and 132 by 80
    /// for the command window, 40 by 5 and 160 by 80 for the stack window).
    virtual int32_t main_window(mir_process& process, int32_t group, std::string_view title, bool stack) = 0;
    /// The process's current window, in which the embedded layout lives.
    virtual int32_t current_window(mir_process& process) = 0;
    /// A group of its own for the debugger's main windows; 0 when none can be had.
    virtual int32_t new_group(mir_process& process, std::span<const int32_t> windows) = 0;
    virtual void destroy_group(mir_process& process, int32_t group) = 0;
    /// Its buttons come back as button-select events that carry their ids.
    virtual void button_bar(int32_t window, std::span<const Button> buttons) = 0;

    /// A character window at a row and column of `parent`, foreground 0 and background 8.
    virtual int32_t char_window(int32_t parent, int32_t rows, int32_t columns, int32_t row, int32_t column) = 0;
    /// The same within the context of `frame`, whose box it lies in.
    virtual int32_t sub_window(int32_t parent, int32_t frame, int32_t rows, int32_t columns, int32_t row,
                               int32_t column) = 0;
    virtual void box(int32_t window, int32_t x, int32_t y, int32_t width, int32_t height, int32_t attribute) = 0;
    virtual void destroy_window(int32_t window) = 0;
    virtual void set_title(int32_t window, std::string_view title) = 0;
    virtual void set_status_field(int32_t window, int32_t field, std::string_view text) = 0;
    virtual void map_window(int32_t window) = 0;
    virtual void raise_window(int32_t window) = 0;
    virtual void hide_window(int32_t window) = 0;

    /// Text with the display's attribute bytes and control sequences, at the cursor.
    virtual void print(int32_t window, std::string_view text) = 0;
    virtual void move_cursor(int32_t window, int32_t row, int32_t column) = 0;
    virtual void clear_to_end_of_line(int32_t window) = 0;
    /// A ChangeCWindow request: 10 refuses a value, 19 resets the window, 20 sets or clears a line's highlight (row,
    /// column, count, attribute, mode), 26 switches scrolling on.
    virtual void change_window(int32_t window, int32_t type, std::span<const int32_t> values = {}) = 0;
    virtual void flush(int32_t window) = 0;

    /// How an input ended, by the codes of field input: 1 or 10 a line was entered (`key` the key that ended it, with
    /// `event` when that came from an event), 3 none yet (the process waits; the typed text is kept), 4 a mouse button
    /// (`event`), 5 a window was resized (`event`), 6 another event (`event`).
    struct Input {
        int32_t code = 3;
        std::string text;
        int32_t key = 0;
        DsEvent event;
    };
    /// Reads the command line of the debugged process in `window`: at most `length` characters, `preset` shown first.
    virtual Input read_line(mir_process& process, int32_t window, int32_t row, int32_t column, std::string_view preset,
                            int32_t length, std::string_view options) = 0;
    /// Reads a field of at most `length` characters at the window's cursor, waiting in place: its text, and the key
    /// that ended it in `key` (0 for Enter).
    virtual Input read_in_place(mir_process& process, int32_t window, std::string_view preset, int32_t length,
                                std::string_view options) = 0;
    /// Reads one key in place: the character typed, or the key that ended the input (1027 when a window is closed,
    /// 65433 when the debugger's window is resized, 65434 and 65435 for its split buttons).
    virtual int32_t read_key(mir_process& process, int32_t window, std::string_view preset,
                             std::string_view options) = 0;

    /// The events that wait for the process.
    virtual int32_t pending_events(mir_process& process) = 0;
    /// The screen height that the display reported when it started.
    virtual int32_t screen_rows() = 0;
    /// Whether the display works in object mode.
    virtual bool object_mode() = 0;
};

/// The display's form, over the link to the client.
DebuggerScreen& ds_debugger_screen();

}  // namespace tarv
