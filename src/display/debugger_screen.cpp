/*
 * Carries out the debugger's screen operations as display-server requests. LinkDebuggerScreen
 * keeps no state: each method turns its arguments into calls of the ds_ functions. Methods that
 * create or group main windows send for the process they are given, while drawing and changing
 * windows goes out for the process that is current at the time of the call. Input comes back
 * through the field-input functions as text, a key and a code.
 */
#include "display/debugger_screen.h"

#include "display/drawing_requests.h"
#include "display/field_input.h"
#include "display/main_windows.h"
#include "display/process_requests.h"
#include "display/startup.h"
#include "display/window_requests.h"
#include "vm/events/event_queues.h"
#include "vm/machine.h"
#include "vm/process/groups.h"

namespace tarv {
namespace {

// Codes passed on to the ds_ functions or compared with the type given to change_window; their
// numbers must agree with those on the other side.
constexpr int32_t kCharacterMode = 1;
constexpr int32_t kMinimumSize = 24, kMaximumSize = 96;
constexpr int32_t kForeground = 0, kBackground = 8;
constexpr int32_t kRefuseValue = 10, kResetWindow = 19, kLineHighlight = 20, kScrolling = 26;
constexpr int32_t kHighlightOn = 1;

// The root process goes by id 0 in display requests, whatever its own pid is.
int32_t pid_of(const mir_process& process) {
    return &process == machine().root.get() ? 0 : process.pid;
}

/// The process that the debugger works for is the current one.
int32_t pid() {
    // Looked up anew on each call, so one screen object serves whichever process is current. There
    // must be a current process.
    return pid_of(*current_process());
}

class LinkDebuggerScreen final : public DebuggerScreen {
public:
    int32_t main_window(mir_process& process, int32_t group, std::string_view title, bool stack) override {
        const int32_t window = ds_create_main_window(pid_of(process), group, title, kCharacterMode, 0);
        // Both limits depend on the kind of window: a stack window may range from 40 by 5 to 160
        // by 80, any other from 80 by 24 to 132 by 80.
        ds_set_main_window_size(pid_of(process), window, kMinimumSize, stack ? 40 : 80, stack ? 5 : 24);
        ds_set_main_window_size(pid_of(process), window, kMaximumSize, stack ? 160 : 132, 80);
        return window;
    }

    int32_t current_window(mir_process& process) override {
        // The window record is an extension that a process may lack; 0 then stands for no window.
        const ds_process_windows* const windows = process.extensions.find<ds_process_windows>();
        return windows ? windows->window : 0;
    }

    int32_t new_group(mir_process& process, std::span<const int32_t> windows) override {
        // The id is taken from the process counter, so that no process ever leads a group of that id; as none leads
        // this one, its record is made as a leader's would be.
        const int32_t group = machine().next_process_id();
        // The record must exist before windows are moved to the group. A result of 0 means that it
        // could not be made; the windows then stay where they were, though the id is used up.
        if (!ds_get_pgrp(group, group)) return 0;
        for (const int32_t window : windows) ds_grab_main_window(pid_of(process), window, group);
        return group;
    }

    void destroy_group(mir_process&, int32_t group) override { destroy_process_group(group); }

    void button_bar(int32_t window, std::span<const Button> buttons) override {
        // The bar comes first, since each button is created inside it by the id returned here.
        const int32_t bar = ds_create_bar(pid(), window, 0);
        for (const Button& button : buttons) ds_create_bar_button(pid(), bar, button.id, button.label, 0);
    }

    int32_t char_window(int32_t parent, int32_t rows, int32_t columns, int32_t row, int32_t column) override {
        return ds_create_window(pid(), parent, rows, columns, row, column, kForeground, kBackground);
    }

    int32_t sub_window(int32_t parent, int32_t frame, int32_t rows, int32_t columns, int32_t row,
                       int32_t column) override {
        // Unlike ds_create_window, this call takes no colours, so they are set by two requests of
        // their own, to the same pair that char_window uses.
        const int32_t window = ds_create_sub_window(pid(), parent, frame, rows, columns, row, column);
        ds_set_foreground(pid(), window, kForeground);
        ds_set_background(pid(), window, kBackground);
        return window;
    }

    void box(int32_t window, int32_t x, int32_t y, int32_t width, int32_t height, int32_t attribute) override {
        ds_draw_box(pid(), window, x, y, width, height, attribute);
    }

    void destroy_window(int32_t window) override { ds_destroy_window(pid(), window); }
    void set_title(int32_t window, std::string_view title) override { ds_set_main_window_title(pid(), window, title); }
    void set_status_field(int32_t window, int32_t field, std::string_view text) override {
        ds_set_status_field(pid(), window, field, text);
    }
    void map_window(int32_t window) override { ds_map_window(pid(), window); }
    void raise_window(int32_t window) override { ds_raise_window(pid(), window); }
    void hide_window(int32_t window) override { ds_unmap_window(pid(), window); }
    void print(int32_t window, std::string_view text) override { ds_print_data(pid(), window, text); }
    void move_cursor(int32_t window, int32_t row, int32_t column) override {
        ds_move_cursor(pid(), window, row, column);
    }
    void clear_to_end_of_line(int32_t window) override { ds_clear_to_end(pid(), window); }

    // Translates a numeric change type into the matching request; unknown types are ignored. Only
    // the line highlight reads the values.
    void change_window(int32_t window, int32_t type, std::span<const int32_t> values) override {
        switch (type) {
            case kRefuseValue: return ds_beep(pid(), window);
            case kResetWindow: return ds_window_reset(pid(), window);
            case kScrolling: return ds_scroll_window(pid(), window);
            case kLineHighlight:
                // Needs five values: the first four go to the request and the fifth chooses it. So
                // {2, 0, 2, 79, 1} calls ds_clear_attr_on with 2, 0, 2, 79, and any fifth value
                // but 1 calls ds_clear_attr_off. A shorter list does nothing.
                if (values.size() < 5) return;
                if (values[4] == kHighlightOn)
                    return ds_clear_attr_on(pid(), window, values[0], values[1], values[2], values[3]);
                return ds_clear_attr_off(pid(), window, values[0], values[1], values[2], values[3]);
            default: return;
        }
    }

    void flush(int32_t window) override { ds_update_window(pid(), window); }

    Input read_line(mir_process& process, int32_t window, int32_t row, int32_t column, std::string_view preset,
                    int32_t length, std::string_view options) override {
        Input input;
        // Fills three fields at once: the text and the key through the arguments, the code from
        // the result. The last limit is four times the length, so a length of 20 passes 80.
        input.code =
            ds_input_start(window, row, column, input.text, preset, length, length, length * 4, options, &input.key);
        // Must be read after the input call, as events may arrive while the user is typing.
        input.event = process.last_event;
        return input;
    }

    Input read_in_place(mir_process&, int32_t window, std::string_view preset, int32_t length,
                        std::string_view options) override {
        Input input;
        input.key = ds_input_line(input.text, preset, length, length * 4, options, window);
        // This way of reading has no code of its own, so 1 is always reported; the event field is
        // left as it was initialised.
        input.code = 1;
        return input;
    }

    // Reads a field of length 1. A key other than 0 is returned as it is; otherwise the first byte
    // of the text is the answer, or 0 when nothing was typed.
    int32_t read_key(mir_process&, int32_t window, std::string_view preset, std::string_view options) override {
        std::string result;
        const int32_t key = ds_input_line(result, preset, 1, 4, options, window);
        if (key != 0) return key;
        // The cast keeps bytes from 128 up positive: 0xC3 gives 195, where a signed char would
        // give -61.
        return result.empty() ? 0 : static_cast<uint8_t>(result.front());
    }

    // The qualifier is needed: the plain name would find this method first, and it would call
    // itself without end.
    int32_t pending_events(mir_process& process) override { return tarv::pending_events(process); }

    int32_t screen_rows() override {
        int32_t rows = 0, columns = 0;
        const mir_process& process = *current_process();
        const ds_process_windows* const windows = process.extensions.find<ds_process_windows>();
        // Asks for the size of the process's main window, not of the window that current_window
        // gives. Without a window record, or when the query fails or reports no rows, the answer
        // is 24.
        if (windows && ds_window_size(pid(), windows->main_window, rows, columns) == 1 && rows > 0) return rows;
        return kMinimumSize;
    }

    /// Every kind of client but one has objects for windows.
    bool object_mode() override { return ds_server_type() != kDsServerKa; }
};

}  // namespace

// The one screen is built on the first call and lives until the program ends, so callers may keep
// the reference but must not delete it.
DebuggerScreen& ds_debugger_screen() {
    static LinkDebuggerScreen screen;
    return screen;
}

}  // namespace tarv
