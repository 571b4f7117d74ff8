#pragma once

#include <deque>
#include <map>
#include <string>

#include "display/debugger_screen.h"

namespace tarv::test {

/// A display for the debugger that keeps what each window was given and plays a script: typed lines, the keys that
/// answer questions, and events in place of lines. When the script has run out, the debugger's window is closed.
class ScriptedScreen final : public DebuggerScreen {
public:
    struct Window {
        int32_t parent = 0;
        std::string text;  // all that was printed into it
        std::string title;
        bool destroyed = false;
    };

    std::deque<std::string> lines;
    std::deque<int32_t> keys;
    /// Read in place of the next line: an input code and its event. An event whose window is kStackWindow is for the
    /// separate stack window, once there is one.
    std::deque<std::pair<int32_t, DsEvent>> events;
    static constexpr int32_t kStackWindow = -2;
    int32_t stack_window_id = 0;
    std::map<int32_t, Window> windows;
    /// Everything printed, in order, into any window.
    std::string transcript;
    int32_t main_window_id = 0;
    bool object_mode_on = false;
    /// The process group that the debugger's own windows are given; 0 when the display makes none.
    int32_t group = 0;

    int32_t main_window(mir_process& process, int32_t group, std::string_view title, bool stack) override;
    int32_t current_window(mir_process& process) override;
    int32_t new_group(mir_process& process, std::span<const int32_t> windows) override;
    void destroy_group(mir_process&, int32_t) override {}
    void button_bar(int32_t, std::span<const Button>) override {}
    int32_t char_window(int32_t parent, int32_t rows, int32_t columns, int32_t row, int32_t column) override;
    int32_t sub_window(int32_t parent, int32_t frame, int32_t rows, int32_t columns, int32_t row,
                       int32_t column) override;
    void box(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void destroy_window(int32_t window) override { windows[window].destroyed = true; }
    void set_title(int32_t window, std::string_view title) override { windows[window].title = title; }
    void set_status_field(int32_t, int32_t, std::string_view) override {}
    void map_window(int32_t) override {}
    void raise_window(int32_t) override {}
    void hide_window(int32_t) override {}
    void print(int32_t window, std::string_view text) override;
    void move_cursor(int32_t, int32_t, int32_t) override {}
    void clear_to_end_of_line(int32_t) override {}
    void change_window(int32_t, int32_t, std::span<const int32_t>) override {}
    void flush(int32_t) override {}
    Input read_line(mir_process& process, int32_t window, int32_t row, int32_t column, std::string_view preset,
                    int32_t length, std::string_view options) override;
    Input read_in_place(mir_process& process, int32_t window, std::string_view preset, int32_t length,
                        std::string_view options) override;
    int32_t read_key(mir_process& process, int32_t window, std::string_view preset, std::string_view options) override;
    int32_t pending_events(mir_process&) override { return 0; }
    int32_t screen_rows() override { return 40; }
    bool object_mode() override { return object_mode_on; }

    /// The transcript with the display's control bytes taken out and each "\n\r" a line of its own.
    std::string plain_transcript() const;

private:
    int32_t next_id_ = 100;
};

}  // namespace tarv::test
