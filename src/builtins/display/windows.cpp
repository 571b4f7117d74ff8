#include "builtins/display/windows.h"

#include <algorithm>
#include <memory_resource>

#include "builtins/display/call_helpers.h"
#include "builtins/formatting/sprintf.h"
#include "display/codec.h"
#include "display/displays.h"
#include "display/main_windows.h"
#include "display/process_requests.h"
#include "display/startup.h"
#include "vm/builtin.h"
#include "vm/machine.h"
#include "vm/messages.h"
#include "vm/user_messages.h"

namespace tarv::builtins {
namespace {

constexpr size_t kLongestTitle = 511;
constexpr size_t kLongestFormat = 255;
constexpr size_t kLongestDialog = 511;
constexpr int32_t kDisplayOfMainWindow = 0x400;
constexpr size_t kDisplayDataCount = 9;

ds_process_windows& windows_of(BuiltinCall& call) {
    return call.process().extension<ds_process_windows>();
}

BuiltinResult display_data(BuiltinCall& call) {
    const std::span<int32_t> values = long_array_arg(call, 0);
    if (call.failed()) return BuiltinResult::kFailed;
    std::array<int32_t, kDisplayDataCount> data{};
    const int32_t type = ds_server_info(data);
    std::copy_n(data.begin(), std::min(values.size(), data.size()), values.begin());
    return call.return_long(type);
}

BuiltinResult open_display(BuiltinCall& call) {
    const std::string name = get_bounded_text(call.arg(0), kLongestTitle, 0);
    const int32_t display = ds_link_up() ? ds_open_display(link_pid(call.process()), name) : 0;
    if (awaited(call)) return call.repeat();
    return call.return_long(display);
}

BuiltinResult link_display(BuiltinCall& call) {
    const int32_t linked =
        ds_link_up() ? ds_link_display(link_pid(call.process()), call.long_arg(0), call.long_arg(1)) : 0;
    if (awaited(call)) return call.repeat();
    return call.return_long(linked);
}

BuiltinResult link_keyboard(BuiltinCall& call) {
    const int32_t linked =
        ds_link_up() ? ds_link_keyboard(link_pid(call.process()), call.long_arg(0), call.long_arg(1), true) : 0;
    if (awaited(call)) return call.repeat();
    return call.return_long(linked);
}

BuiltinResult unlink_keyboard(BuiltinCall& call) {
    const int32_t linked = ds_link_up() ? ds_link_keyboard(link_pid(call.process()), call.long_arg(0), 0, false) : 0;
    if (awaited(call)) return call.repeat();
    return call.return_long(linked);
}

BuiltinResult close_display(BuiltinCall& call) {
    if (ds_link_up()) ds_close_display(link_pid(call.process()), call.long_arg(0));
    return call.return_nothing();
}

BuiltinResult change_display(BuiltinCall& call) {
    windows_of(call).display = call.long_arg(0);
    return call.return_nothing();
}

BuiltinResult current_display(BuiltinCall& call) {
    return call.return_long(windows_of(call).display);
}

BuiltinResult inherit_object(BuiltinCall& call) {
    if (ds_link_up()) ds_link_object(link_pid(call.process()), call.long_arg(0), call.long_arg(1));
    return call.return_nothing();
}

BuiltinResult create_mwindow(BuiltinCall& call) {
    const std::string title = get_bounded_text(call.arg(0), kLongestTitle, 0);
    const int32_t mode = call.long_arg(1);
    const int32_t flags = call.long_arg(2);
    ds_process_windows& windows = windows_of(call);
    ds_mwindow_geometry placement;
    placement.display = call.has_arg(3)                ? call.long_arg(3)
                        : flags & kDisplayOfMainWindow ? windows.main_window
                                                       : windows.display;
    if (!ds_link_up()) return call.return_long(0);
    return call.return_long(
        ds_create_main_window(link_pid(call.process()), call.process().group, title, mode, flags, &placement));
}

BuiltinResult current_mwindow(BuiltinCall& call) {
    return call.return_long(windows_of(call).main_window);
}

BuiltinResult change_mwindow(BuiltinCall& call) {
    windows_of(call).main_window = call.long_arg(0);
    return call.return_nothing();
}

BuiltinResult set_mwindow_mode(BuiltinCall& call) {
    if (ds_link_up()) {
        ds_set_main_window_mode(link_pid(call.process()), windows_of(call).main_window, call.long_arg(0),
                                call.long_arg(1));
    }
    return call.return_nothing();
}

BuiltinResult set_mwindow_title(BuiltinCall& call) {
    const std::string title = get_bounded_text(call.arg(0), kLongestTitle, 0);
    if (ds_link_up()) ds_set_main_window_title(link_pid(call.process()), windows_of(call).main_window, title);
    return call.return_nothing();
}

/// Any answer, an error reply too, counts.
BuiltinResult get_mwindow_mode(BuiltinCall& call) {
    int32_t mode = 0;
    int32_t flags = 0;
    if (!ds_link_up()) return call.return_long(1);
    const int status = ds_get_main_window_mode(link_pid(call.process()), windows_of(call).main_window, mode, flags);
    if (status == 0) return call.repeat();
    if (status == 1) {
        call.put_long(0, mode);
        call.put_long(1, flags);
    }
    return call.return_long(1);
}

BuiltinResult set_mwindow_size(BuiltinCall& call) {
    if (ds_link_up()) {
        ds_set_main_window_size(link_pid(call.process()), windows_of(call).main_window, call.long_arg(0),
                                call.long_arg(1), call.long_arg(2));
    }
    return call.return_nothing();
}

/// After an error reply the selector comes back as the flags, and the sizes are left as they were.
BuiltinResult get_mwindow_size(BuiltinCall& call) {
    int32_t flags = call.long_arg(0);
    int32_t width = 0;
    int32_t height = 0;
    if (!ds_link_up()) return call.return_long(1);
    const int status =
        ds_get_main_window_size(link_pid(call.process()), windows_of(call).main_window, flags, width, height);
    if (status == 0) return call.repeat();
    if (status == 1) {
        if (call.argc() >= 3) call.put_long(2, height);
        if (call.argc() >= 2) call.put_long(1, width);
    }
    call.put_long(0, flags);
    return call.return_long(1);
}

BuiltinResult destroy_mwindow(BuiltinCall& call) {
    if (ds_link_up()) ds_destroy_window(link_pid(call.process()), call.long_arg(0));
    return call.return_nothing();
}

BuiltinResult get_mwindow_attrs(BuiltinCall& call) {
    const std::span<int32_t> array = long_array_arg(call, 0);
    if (call.failed()) return BuiltinResult::kFailed;
    if (!ds_link_up()) return call.return_long(0);
    std::span<const int32_t> values;
    const int status = ds_get_main_window_attrs(link_pid(call.process()), windows_of(call).main_window, values);
    if (status == 0 && awaited(call)) return call.repeat();
    if (status == 0) return call.return_long(0);
    std::copy_n(values.begin(), std::min(values.size(), array.size()), array.begin());
    return call.return_long(1);
}

/// All the values or none.
BuiltinResult get_window_attrs(BuiltinCall& call) {
    const std::span<int32_t> array = long_array_arg(call, 1);
    if (call.failed()) return BuiltinResult::kFailed;
    if (!ds_link_up()) return call.return_long(0);
    std::span<const int32_t> values;
    const int32_t count = ds_get_window_attrs(link_pid(call.process()), call.long_arg(0), values);
    if (count == 0 && awaited(call)) return call.repeat();
    if (count <= 0 || array.size() < values.size()) return call.return_long(0);
    std::ranges::copy(values, array.begin());
    return call.return_long(1);
}

/// The text is sent as it stands: a percent sign in it is not formatted again.
BuiltinResult dialog(BuiltinCall& call) {
    const int32_t kind = call.long_arg(0);
    const std::string format = get_bounded_text(call.arg(1), kLongestFormat, 0);
    std::vector<const mir_symbol*> values;
    for (int index = 2; index < call.argc(); ++index) values.push_back(&call.arg(index));
    FormattedText text;
    mir_sprintf(text, format, values);
    if (call.failed()) return BuiltinResult::kFailed;
    if (text.size() > kLongestDialog) text.resize(kLongestDialog);
    ds_send_message(link_pid(call.process()), static_cast<MessageKind>(kind), text);
    return call.return_nothing();
}

BuiltinResult sync_display_server(BuiltinCall& call) {
    if (ds_link_up()) DsFlush();
    return call.return_nothing();
}

constexpr builtin_entry kWindowBuiltins[] = {
    {"get.display.data", display_data, "long (ref long values())",
     "Copies the display server's values (type, server values, flags; at most 9) into the LONG array and returns the "
     "server type."},
    {"open.display", open_display, "long (const string name())",
     "Asks the display server to open the named display, and waits; returns its id, 0 when it answered with an error."},
    {"link.display", link_display, "long (long object, long display)",
     "link.display(object, display) shows the object on the display, and waits for the answer; 1, or 0 for an error "
     "reply."},
    {"link.keyboard", link_keyboard, "long (long object, long display)",
     "link.keyboard(object, display) gives the object the display's keyboard, and waits; 1, or 0 for an error reply."},
    {"unlink.keyboard", unlink_keyboard, "long (long object)",
     "Takes the keyboard of another display from the object again, and waits; 1, or 0 for an error reply."},
    {"close.display", close_display, "void (long display)", "Tells the display server to close the display."},
    {"change.display", change_display, "void (long display)",
     "Makes the display the process's current one, on which its new main windows open."},
    {"current.display", current_display, "long ()", "The process's current display, 0 for the first one."},
    {"inherit.object", inherit_object, "void (long process, long object)",
     "inherit.object(process, object) lets the other process use the object as its own (LinkObject)."},
    {"create.mwindow", create_mwindow, "long (const string title(), long mode, long flags, [long display])",
     "create.mwindow(title, mode, flags, [display]) opens a main window on the display (by default the current "
     "display, or with flag 0x400 the current main window) and returns its id at once; it does not become the current "
     "main window."},
    {"current.mwindow", current_mwindow, "long ()", "The process's current main window."},
    {"change.mwindow", change_mwindow, "void (long window)", "Makes the main window the process's current one."},
    {"set.mwindow.mode", set_mwindow_mode, "void (long mode, long flags)",
     "Sets the mode and flags of the current main window."},
    {"set.mwindow.title", set_mwindow_title, "void (const string title())",
     "Sets the title of the current main window."},
    {"get.mwindow.mode", get_mwindow_mode, "long (ref long mode, ref long flags)",
     "Waits for the display server's answer and writes the current main window's mode and flags (0 for what the reply "
     "lacks); 1."},
    {"set.mwindow.size", set_mwindow_size, "void (long flags, long width, long height)",
     "set.mwindow.size(flags, width, height) sets the size of the current main window that the flags select."},
    {"get.mwindow.size", get_mwindow_size, "long (ref long flags, [ref long width, ref long height])",
     "Sends the flags as the selector, waits, and writes the size that the reply gives: the flags into the first "
     "argument, the width and height into the others given; 1."},
    {"destroy.mwindow", destroy_mwindow, "void (long window)", "Tells the display server to destroy the main window."},
    {"get.mwindow.attrs", get_mwindow_attrs, "long (ref long values())",
     "Waits for the attributes of the current main window (mode, flags, background, group, rows, columns, limits, "
     "sizes, display) and copies as many as the LONG array holds; 1, or 0 for an error reply."},
    {"get.window.attrs", get_window_attrs, "long (long window, ref long values())",
     "get.window.attrs(window, values) as get.mwindow.attrs for any window; 0 and nothing copied when the array is too "
     "small."},
    {"dialog", dialog, "void (long kind, const string format(), ...)",
     "dialog(kind, format, ...) formats the text as sprintf$ does and shows it to the user: kind 1 a message, 2 a "
     "warning, 3 an error, 4 a fatal error. Without a display server it goes to the log."},
    {"sync.display.server", sync_display_server, "void ()", "Sends what is waiting for the display server now."},
};

}  // namespace

BuiltinFamily window_builtins() {
    return {"display windows", kWindowBuiltins};
}

}  // namespace tarv::builtins
