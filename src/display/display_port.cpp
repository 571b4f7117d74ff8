/*
 * Carries the machine's display calls over to the link. Most methods of DsDisplayPort pass
 * straight on to a sender or to the dispatcher; those that need a window take it from the
 * ds_process_windows record of the process, where 0 stands for no window. connect comes first: it
 * fills the dispatch hooks, does the handshake and gives the initial process its main window.
 * inherit_windows then copies window ids from creator to new process, and ds_hand_over_display
 * moves the display from the root to the first process.
 */
#include "display/display_port.h"

#include <cstdio>
#include <utility>

#include "display/codec.h"
#include "display/dispatch.h"
#include "display/drawing_requests.h"
#include "display/keymaps.h"
#include "display/link.h"
#include "display/main_windows.h"
#include "display/process_requests.h"
#include "display/screen_text.h"
#include "display/startup.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "vm/diagnostics.h"
#include "vm/machine.h"
#include "vm/process/groups.h"
#include "vm/process/process.h"
#include "vm/process/session_timer.h"

namespace tarv {
namespace {

using namespace ds_attr;

constexpr int32_t kCharacterMode = 1;
constexpr int32_t kInitialFlags = 1;
// Masked out of process_flags by take_main_window: flags of 0x5 pass on 1, flags of 0x4 pass on 0.
constexpr uint32_t kProcessOfInitBit = 0x1;
constexpr int32_t kScreenSize = 0x180;  // the width and the height

// Only the presence of the variable counts; its value is not looked at.
bool special_server() {
    return al_getenv("SPECIAL_SERVER").has_value();
}

}  // namespace

// The hooks are set before ds_init_server, so that input dispatched from the handshake on finds
// them. A failed handshake returns false with the hooks still set. A special server counts as
// connected, but no main window is recorded for its root here.
bool DsDisplayPort::connect(mir_process& root) {
    ds_dispatch_hooks().input_arrived = note_display_input;
    ds_dispatch_hooks().next_object_id = ds_next_object_id;
    ds_dispatch_hooks().link_closed_by_server = [] { ds_startup().status = DsLinkStatus::kClosed; };
    if (!ds_init_server(root)) return false;
    if (special_server()) return true;
    root.extension<ds_process_windows>().main_window =
        ds_create_main_window(root.pid, root.group, "init process", kCharacterMode, kInitialFlags);
    return true;
}

// With the link down the text goes to standard error and the log, so it is not lost. Otherwise it
// is flushed at once rather than left in the stream's buffer.
void DsDisplayPort::send_message(int32_t pid, MessageKind kind, std::string_view text) {
    const std::string message(text);
    if (!ds_link_up()) {
        std::fprintf(stderr, "%s\n", message.c_str());
        log_mesg("ds_send_message", 0, "%s", message.c_str());
        return;
    }
    // A warning may come while a request is being built: that request is set aside, and goes on afterwards.
    DsRequest building;
    // The first swap leaves the link an empty request and keeps the half-built one in `building`;
    // the second puts it back. Without the pair, DsBeginRequest would start over the attributes
    // collected so far.
    std::swap(building, ds_link().request);
    DsBeginRequest(DsMessageType::SendMessage, pid, 0);
    DsSetAttribute(DsNtype, static_cast<int32_t>(kind));
    DsSetAttribute(DsNstring, message.c_str());
    DsSendMessage();
    ds_flush();
    std::swap(building, ds_link().request);
}

void DsDisplayPort::inherit_windows(mir_process& process, mir_process& creator, std::string_view name) {
    ds_create_process(process, name);
    const ds_process_windows& from = creator.extension<ds_process_windows>();
    ds_process_windows& windows = process.extension<ds_process_windows>();
    // The child of a debugged process is shown in the debugger's window, once the debugger has one.
    const bool creator_debugged = creator.debugger && creator.debugger->active();
    // A debugger without a window yet gives 0, and the creator's main window is used instead. With
    // creator window 12 and debugger window 40 the child gets 40; with debugger window 0 it gets
    // 12.
    const int32_t debugger_window = creator_debugged ? creator.debugger->window() : 0;
    windows.main_window = debugger_window != 0 ? debugger_window : from.main_window;
    if (windows.main_window != 0) ds_link_object(creator.pid, process.pid, windows.main_window);
    // The current window and display too, unless the server has character windows of its own or the creator is
    // debugged.
    if (ds_server_type() == kDsServerKa || creator_debugged) return;
    // Each id copied is also linked for the new process on the client's side, and 0 is skipped
    // because there is no object to link.
    windows.window = from.window;
    if (windows.window != 0) ds_link_object(creator.pid, process.pid, windows.window);
    windows.display = from.display;
    if (windows.display != 0) ds_link_object(creator.pid, process.pid, windows.display);
}

void DsDisplayPort::take_main_window(mir_process& process) {
    const int32_t window = process.extension<ds_process_windows>().main_window;
    if (window != 0) ds_change_main_window(process.pid, window, process.process_flags & kProcessOfInitBit);
}

std::optional<std::string> DsDisplayPort::current_field(mir_process& /*process*/) {
    return std::nullopt;
}

void DsDisplayPort::flush() {
    DsFlush();
}

bool DsDisplayPort::read_input() {
    return ds_dispatch_input() != 0;
}

bool DsDisplayPort::input_buffered() {
    return DsInputBuffered();
}

// An error counts as a reply too: kArrived is 1 and kError is -1, so either makes this true and
// only an empty slot gives false.
bool DsDisplayPort::has_reply(mir_process& process) {
    return ds_reply_status(process) != 0;
}

void DsDisplayPort::print(mir_process& process, std::string_view text) {
    const ds_process_windows* const windows = process.extensions.find<ds_process_windows>();
    if (!windows || windows->window == 0) return;
    const int32_t pid = &process == machine().root.get() ? 0 : process.pid;
    // The text ends at its first NUL: "ab\0cd" prints "ab". Without a NUL, find gives npos and
    // substr keeps the whole text.
    ds_print_data(pid, windows->window, text.substr(0, text.find('\0')));
}

void DsDisplayPort::screen_dump() {
    mir_process* const process = current_process();
    const ds_process_windows* const windows = process ? process->extensions.find<ds_process_windows>() : nullptr;
    if (!windows || windows->main_window == 0) return;
    // The link knows the initial process as 0.
    const int32_t pid = process == machine().root.get() ? 0 : process->pid;
    // `flags` names the values wanted, and the call fills in columns and rows. They size the dump:
    // 80 columns and 25 rows ask for 2000 cells. If either call fails, nothing is traced.
    int32_t flags = kScreenSize;
    int32_t columns = 0;
    int32_t rows = 0;
    if (ds_get_main_window_flags(pid, windows->main_window, flags, columns, rows) != 0) return;
    std::string contents;
    if (!ds_dump_screen(pid, windows->main_window, 0, contents, columns * rows, rows, columns)) return;
    trace_print("%s", ds_screen_text(contents).c_str());
}

/// The user text is the identification of the chain of programs that started this one: user@host:process.
std::optional<DisplayPort::WindowsClient> DsDisplayPort::windows_client() {
    if (ds_server_type() != kDsServerWindows) return std::nullopt;
    return WindowsClient{log_get_pset(), ds_display_host()};
}

void DsDisplayPort::grab_main_window(int32_t pid, int32_t window, int32_t group) {
    ds_grab_main_window(pid, window, group);
}

void DsDisplayPort::execute_session_file(mir_process& process) {
    ds_execute_session_file(process);
}

mir_process* DsDisplayPort::start_in_new_window(mir_process& process, std::string_view title,
                                                const std::function<mir_process*()>& start) {
    return ds_start_in_window(process, title, nullptr, start);
}

// Sets the same status as the link_closed_by_server hook, so both ways of closing look alike to
// whoever reads ds_startup().
void DsDisplayPort::close_link() {
    DsCloseStreams();
    ds_startup().status = DsLinkStatus::kClosed;
}

void ds_hand_over_display(mir_process& first, mir_process& root) {
    ds_process_windows& windows = first.extension<ds_process_windows>();
    if (windows.main_window != 0) ds_set_main_window_title(first.pid, windows.main_window, first.program_name);
    // The root lets go of its main window, which the first process has inherited; the client keeps it for that one.
    ds_process_windows& root_windows = root.extension<ds_process_windows>();
    if (root_windows.main_window != 0) ds_destroy_window(root.pid, root_windows.main_window);
    root_windows.main_window = 0;
    // The group must exist before the grab below, which names first.pid as the group that gets the
    // main window.
    set_process_group(first, first.pid);
    ds_grab_main_window(first.pid, windows.main_window, first.pid);
}

}  // namespace tarv
