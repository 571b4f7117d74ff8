#include "builtins/display/character_windows.h"

#include "builtins/display/call_helpers.h"
#include "display/displays.h"
#include "display/drawing_requests.h"
#include "display/main_windows.h"
#include "display/process_requests.h"
#include "display/startup.h"
#include "display/waits.h"
#include "display/window_requests.h"
#include "vm/builtin.h"
#include "vm/process/process.h"
#include "vm/values/multi_language.h"
#include "vm/values/symbol.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kNewWindowForeground = 7;
constexpr int32_t kNewWindowBackground = 0;
constexpr int32_t kRefreshChanged = 1;
constexpr int32_t kRefreshWhole = 37;
constexpr int kAuxPrintArgsWithMode = 2;

ds_process_windows& windows_of(BuiltinCall& call) {
    return call.process().extension<ds_process_windows>();
}

int32_t pid_of(BuiltinCall& call) {
    return link_pid(call.process());
}

int32_t current_window_of(BuiltinCall& call) {
    return windows_of(call).window;
}

/// The new window becomes the current one.
BuiltinResult created(BuiltinCall& call, int32_t window) {
    windows_of(call).window = window;
    return call.return_long(window);
}

BuiltinResult new_window(BuiltinCall& call) {
    const int32_t rows = call.long_arg(0);
    const int32_t columns = call.long_arg(1);
    const int32_t row = call.place_arg(2);
    const int32_t column = call.place_arg(3);
    if (!ds_link_up()) return call.return_long(0);
    return created(call, ds_create_window(pid_of(call), windows_of(call).main_window, rows, columns, row, column,
                                          kNewWindowForeground, kNewWindowBackground));
}

BuiltinResult sub_window(BuiltinCall& call) {
    const int32_t context = call.long_arg(0);
    const int32_t rows = call.long_arg(1);
    const int32_t columns = call.long_arg(2);
    const int32_t row = call.place_arg(3);
    const int32_t column = call.place_arg(4);
    if (!ds_link_up()) return call.return_long(0);
    return created(
        call, ds_create_sub_window(pid_of(call), windows_of(call).main_window, context, rows, columns, row, column));
}

BuiltinResult frame_window(BuiltinCall& call) {
    const int32_t context = call.long_arg(0);
    const int32_t rows = call.long_arg(1);
    const int32_t columns = call.long_arg(2);
    const int32_t row = call.place_arg(3);
    const int32_t column = call.place_arg(4);
    const int32_t y = call.place_arg(5);
    const int32_t x = call.place_arg(6);
    if (!ds_link_up()) return call.return_long(0);
    return created(call, ds_create_frame_window(pid_of(call), windows_of(call).main_window, context, rows, columns, row,
                                                column, y, x));
}

/// When the current window goes, the main window's answer names the next current one; it is 0 until then.
BuiltinResult del_window(BuiltinCall& call) {
    ds_process_windows& windows = windows_of(call);
    const int32_t window = call.long_arg(0);
    if (!ds_link_up()) return call.return_nothing();
    const bool repeated = (call.process().cpu.flags & kDsRequestSent) != 0;
    if (!repeated) {
        ds_destroy_window(pid_of(call), window);
        if (window != windows.window) return call.return_nothing();
    }
    windows.window = ds_get_window_main(pid_of(call), windows.main_window);
    if (call.process().cpu.flags & kDsRequestSent) return call.repeat();
    return call.return_nothing();
}

BuiltinResult change_window(BuiltinCall& call) {
    windows_of(call).window = call.long_arg(0);
    return call.return_nothing();
}

BuiltinResult current_window(BuiltinCall& call) {
    return call.return_long(current_window_of(call));
}

BuiltinResult move_window(BuiltinCall& call) {
    const int32_t column = call.place_arg(0);
    const int32_t row = call.place_arg(1);
    if (ds_link_up()) ds_move_window(pid_of(call), current_window_of(call), row, column);
    return call.return_nothing();
}

BuiltinResult resize_window(BuiltinCall& call) {
    const int32_t columns = call.long_arg(0);
    const int32_t rows = call.long_arg(1);
    if (ds_link_up()) ds_resize_window(pid_of(call), current_window_of(call), rows, columns);
    return call.return_nothing();
}

BuiltinResult window_size(BuiltinCall& call) {
    if (!ds_link_up()) return call.return_long(1);
    int32_t rows = 0;
    int32_t columns = 0;
    const int32_t status = ds_window_size(pid_of(call), current_window_of(call), rows, columns);
    if (status == 0) return call.repeat();
    if (status == 1) {
        call.put_long(0, columns);
        call.put_long(1, rows);
    }
    return call.return_long(1);
}

/// The cursor of the current window, counted from 0: 1 when read, 0 while awaited, -1 for an error reply.
int32_t cursor_of(BuiltinCall& call, int32_t& row, int32_t& column) {
    if (!ds_link_up()) return -1;
    return ds_get_cursor(pid_of(call), current_window_of(call), row, column);
}

BuiltinResult get_row(BuiltinCall& call) {
    int32_t row = 0;
    int32_t column = 0;
    if (cursor_of(call, row, column) == 0) return call.repeat();
    return call.return_long(row + 1);
}

BuiltinResult get_col(BuiltinCall& call) {
    int32_t row = 0;
    int32_t column = 0;
    if (cursor_of(call, row, column) == 0) return call.repeat();
    return call.return_long(column + 1);
}

BuiltinResult get_cp(BuiltinCall& call) {
    int32_t row = 0;
    int32_t column = 0;
    const int32_t status = cursor_of(call, row, column);
    if (status == 0) return call.repeat();
    if (status == 1) {
        call.put_long(0, column + 1);
        call.put_long(1, row + 1);
    }
    return call.return_long(status);
}

BuiltinResult refresh(BuiltinCall& call) {
    const bool whole = call.has_arg(0);
    const int32_t window = whole ? call.long_arg(0) : current_window_of(call);
    if (ds_link_up()) ds_refresh_window(pid_of(call), window, whole ? kRefreshWhole : kRefreshChanged);
    return call.return_long(0);
}

BuiltinResult box(BuiltinCall& call) {
    const int32_t x = call.place_arg(0);
    const int32_t y = call.place_arg(1);
    const int32_t width = call.long_arg(2);
    const int32_t height = call.long_arg(3);
    const int32_t attribute = call.long_arg(4);
    if (ds_link_up()) ds_draw_box(pid_of(call), current_window_of(call), x, y, width, height, attribute);
    return call.return_nothing();
}

BuiltinResult cl_screen(BuiltinCall& call) {
    const int32_t column = call.place_arg(0);
    const int32_t row = call.place_arg(1);
    const int32_t columns = call.long_arg(2);
    const int32_t rows = call.long_arg(3);
    if (ds_link_up()) ds_clear_window(pid_of(call), current_window_of(call), column, row, columns, rows);
    return call.return_nothing();
}

/// A built-in that sends one request about the window in its first argument.
template <void (*send)(int32_t, int32_t)>
BuiltinResult window_request(BuiltinCall& call) {
    const int32_t window = call.long_arg(0);
    if (ds_link_up()) send(pid_of(call), window);
    return call.return_nothing();
}

/// The same about the current window.
template <void (*send)(int32_t, int32_t)>
BuiltinResult current_window_request(BuiltinCall& call) {
    if (ds_link_up()) send(pid_of(call), current_window_of(call));
    return call.return_nothing();
}

template <void (*send)(int32_t, int32_t, int32_t)>
BuiltinResult colour_request(BuiltinCall& call) {
    const int32_t window = call.long_arg(0);
    const int32_t colour = call.long_arg(1);
    if (ds_link_up()) send(pid_of(call), window, colour);
    return call.return_nothing();
}

BuiltinResult wrebuild(BuiltinCall& call) {
    const int32_t attribute = call.long_arg(0);
    if (ds_link_up()) static_cast<void>(ds_rebuild_main_window(pid_of(call), windows_of(call).main_window, attribute));
    return call.return_nothing();
}

BuiltinResult aux_open(BuiltinCall& call) {
    if (!ds_link_up()) return call.return_long(-1);
    return call.return_long(ds_aux_open(pid_of(call), windows_of(call).main_window));
}

/// A string variable goes with its whole declared length.
BuiltinResult aux_print(BuiltinCall& call) {
    const mir_symbol& argument = call.arg(0);
    const std::string text(call.string_arg(0));
    const size_t length = argument.has(sym::STRING) && argument.contents ? mir_symbol_length(argument) : text.size();
    const int32_t mode = call.argc() == kAuxPrintArgsWithMode ? call.long_arg(1) : 0;
    if (ds_link_up())
        ds_aux_print(pid_of(call), windows_of(call).main_window, text, static_cast<int32_t>(length), mode);
    return call.return_nothing();
}

BuiltinResult aux_close(BuiltinCall& call) {
    if (ds_link_up()) ds_aux_close(pid_of(call), windows_of(call).main_window);
    return call.return_nothing();
}

/// The rows of the dump, or -1 for a buffer that is not a string or an answer without data.
BuiltinResult dump_screen(BuiltinCall& call) {
    const mir_symbol& buffer = call.arg(0);
    if (!buffer.has(sym::STRING) || !buffer.contents) return call.return_long(-1);
    const auto capacity = static_cast<int32_t>(mir_symbol_length(buffer));
    const int32_t object = call.long_arg_or(1, 0);
    if (!ds_link_up()) return call.return_long(-1);
    std::string data;
    int32_t rows = 0;
    int32_t columns = 0;
    if (!ds_dump_screen(pid_of(call), windows_of(call).main_window, object, data, capacity, rows, columns))
        return call.return_long(-1);
    call.put_string(0, data);
    return call.return_long(rows);
}

BuiltinResult mb_kb_lang(BuiltinCall& call) {
    const int32_t language = call.long_arg(0);
    if (ds_link_up()) ds_set_keyboard_language(pid_of(call), windows_of(call).main_window, language);
    return call.return_nothing();
}

constexpr builtin_entry kCharacterWindowBuiltins[] = {
    {"new.window", new_window, "long (long rows, long columns, long row, long column)",
     "new.window(rows, columns, row, column) opens a character window in the main window and makes it the current "
     "window; its id."},
    {"sub.window", sub_window, "long (long context, long rows, long columns, long row, long column)",
     "sub.window(context, rows, columns, row, column) opens a sub-window of the context and makes it current; its id."},
    {"frame.window", frame_window,
     "long (long context, long rows, long columns, long row, long column, long y, long x)",
     "frame.window(context, rows, columns, row, column, y, x) opens a framed window of the context at y, x and makes "
     "it current; its id."},
    {"del.window", del_window, "void (long window)",
     "Destroys the window; when it was the current one, the main window's answer names the next current window."},
    {"free.window", del_window, "void (long window)", "The same as del.window."},
    {"change.window", change_window, "void (long window)", "Makes the window the one that output goes to."},
    {"current.window", current_window, "long ()", "The window that output goes to."},
    {"move.window", move_window, "void (long column, long row)", "Moves the current window; the column comes first."},
    {"resize.window", resize_window, "void (long columns, long rows)", "Gives the current window a new size."},
    {"window.size", window_size, "long (ref long columns, ref long rows)",
     "Waits for the current window's size and writes its columns and rows; 1."},
    {"get.row", get_row, "long ()", "Waits for the cursor of the current window and returns its row."},
    {"get.col", get_col, "long ()", "Waits for the cursor of the current window and returns its column."},
    {"get.cp", get_cp, "long (ref long column, ref long row)",
     "Waits for the cursor of the current window and writes its column and row; 1, or the failure that leaves both."},
    {"refresh", refresh, "long ([long window])",
     "Shows what has changed in the current window, or the whole of the given window; 0."},
    {"box", box, "void (long x, long y, long width, long height, long attribute)",
     "box(x, y, width, height, attribute) draws a box in the current window."},
    {"cl.screen", cl_screen, "void (long column, long row, long columns, long rows)",
     "cl.screen(column, row, columns, rows) clears the area of the current window."},
    {"scroll", window_request<ds_scroll_window>, "void (long window)", "Lets the window scroll."},
    {"no.scroll", window_request<ds_no_scroll>, "void (long window)", "Stops the window scrolling."},
    {"cursor.on", current_window_request<ds_cursor_on>, "void ()", "Shows the cursor of the current window."},
    {"cursor.off", current_window_request<ds_cursor_off>, "void ()", "Hides the cursor of the current window."},
    {"map.window", window_request<ds_map_window>, "void (long window)", "Shows the window."},
    {"unmap.window", window_request<ds_unmap_window>, "void (long window)", "Hides the window."},
    {"first.window", window_request<ds_raise_window>, "void (long window)", "Puts the window on top of the others."},
    {"last.window", window_request<ds_lower_window>, "void (long window)", "Puts the window below the others."},
    {"set.bg.color", colour_request<ds_set_background>, "void (long window, long colour)",
     "Sets the window's background colour."},
    {"set.fg.color", colour_request<ds_set_foreground>, "void (long window, long colour)",
     "Sets the window's foreground colour."},
    {"wrebuild", wrebuild, "void (long attribute)", "Rebuilds the main window with the attribute."},
    {"aux.open", aux_open, "long ()",
     "Opens the auxiliary printer of the user's terminal, waiting for the answer; its value, -1 when none came."},
    {"aux.print", aux_print, "void (const string text(), [long mode])",
     "Sends the text, a string variable with its whole length, to the auxiliary printer, in the mode given (else 0)."},
    {"aux.close", aux_close, "void ()", "Closes the auxiliary printer."},
    {"dump.screen", dump_screen, "long (ref void buffer, [long window])",
     "Waits for the text of the main window (or of the window given) as the buffer holds it; the dump's rows, or -1 "
     "when the buffer is no string or nothing came."},
    {"mb.kb.lang", mb_kb_lang, "void (long language)", "Sets the keyboard language of the main window's display."},
};

}  // namespace

BuiltinFamily character_window_builtins() {
    return {"display character windows", kCharacterWindowBuiltins};
}

}  // namespace tarv::builtins
