#include "builtins/process/common.h"
#include "builtins/process/families.h"
#include "display/menus.h"
#include "display/process_requests.h"
#include "vm/machine.h"
#include "vm/messages.h"
#include "vm/objects/instance.h"
#include "vm/process/listing.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxUserText = 127;
constexpr size_t kMaxHostText = 63;
constexpr size_t kMaxShortTrace = 31;
constexpr size_t kMaxLongTrace = 127;

/// The elements of pstat's array. Those for the windows stay 0 in a process that has none.
enum StatusElement {
    kState,
    kGroup,
    kParent,
    kFlags,
    kNice,
    kTicks,
    kMainWindow,
    kPriority,
    kMemory,
    kCurrentWindow,
    kCurrentMenu,
    kCurrentBar,
    kStatusSize
};

std::array<int32_t, kStatusSize> status_of(const mir_process& process) {
    std::array<int32_t, kStatusSize> status{};
    status[kState] = static_cast<int32_t>(process.state);
    status[kGroup] = process.group;
    status[kParent] = process.parent;
    status[kFlags] = static_cast<int32_t>(process.cpu.flags);
    status[kNice] = process.nice;
    status[kTicks] = process.ticks;
    status[kPriority] = process.priority_counter;
    status[kMemory] = static_cast<int32_t>(std::min<long long>(process_memory(process), INT32_MAX));
    if (const ds_process_windows* windows = process.extensions.find<ds_process_windows>()) {
        status[kMainWindow] = windows->main_window;
        status[kCurrentWindow] = windows->window;
    }
    if (const ds_process_menus* menus = process.extensions.find<ds_process_menus>()) {
        status[kCurrentMenu] = menus->current_menu;
        status[kCurrentBar] = menus->current_bar;
    }
    return status;
}

BuiltinResult pstat(BuiltinCall& call) {
    const bool of_root = call.long_arg(0) == 0 || call.long_arg(0) == -1;
    const mir_process* const process = of_root ? machine().root.get() : process_arg(call, 0);
    if (!process) return call.return_long(-1);
    const std::span<int32_t> values = call.longs_arg(2);
    if (!call.arg(2).has(sym::ARRAY)) return call.fail("%s", mr_text(MR_NOTARRAY));

    call.put_long(0, process->pid);
    call.put_string(1, process->session_name);
    std::copy_n(status_of(*process).begin(), std::min<size_t>(values.size(), kStatusSize), values.begin());
    const mir_process* const next = of_root ? first_process() : next_process(*process);
    return call.return_long(next ? next->pid : 0);
}

BuiltinResult oipstat(BuiltinCall& call) {
    const mir_process* const process = process_arg(call, 0);
    const int32_t number = call.long_arg(1) == -1 ? 1 : call.long_arg(1);
    if (!process || number < 1 || number > std::ssize(process->instances)) return call.return_long(0);
    const oic_object& object = *process->instances[number - 1]->object;
    call.put_string(2, object.name);
    if (call.has_arg(3)) call.put_string(3, object.full_path);
    return call.return_long(number < std::ssize(process->instances) ? number + 1 : 0);
}

BuiltinResult obj_in_core(BuiltinCall& call) {
    call.put_string(0, machine().objects.oic_list());
    return call.return_long(0);
}

DisplayPort::WindowsClient windows_client() {
    return (ports().display ? ports().display->windows_client() : std::nullopt).value_or(DisplayPort::WindowsClient{});
}

/// The texts have nowhere to go in a process that nobody debugs.
BuiltinResult ptrace(BuiltinCall& call) {
    mir_process* const process = process_arg(call, 0);
    if (!process) return call.return_long(-1);
    if (process->debugger) {
        process->debugger->set_trace_texts(get_bounded_text(call.arg(1), kMaxShortTrace, kCutSilently),
                                           get_bounded_text(call.arg(2), kMaxLongTrace, kCutSilently));
    }
    return call.return_long(1);
}

BuiltinResult grab_mwindow(BuiltinCall& call) {
    if (DisplayPort* const display = ports().display) {
        display->grab_main_window(call.process().pid, call.long_arg(0), call.long_arg(1));
    }
    return call.return_nothing();
}

/// Assigns what comes before the separator, if the text has one.
BuiltinResult return_part_before(BuiltinCall& call, std::string_view text, char separator) {
    const size_t end = text.find(separator);
    if (end != text.npos) call.put_string(0, text.substr(0, end));
    return call.return_bool(end != text.npos);
}

BuiltinResult bi_get_ruvo_username(BuiltinCall& call) {
    return return_part_before(call, windows_client().user_text.substr(0, kMaxUserText), '@');
}

BuiltinResult bi_get_ruvo_hostname(BuiltinCall& call) {
    const std::string text = windows_client().user_text;
    const size_t at = text.find('@');
    return return_part_before(call, at == text.npos ? "" : text.substr(at + 1, kMaxHostText), ':');
}

BuiltinResult bi_get_ruvo_ip_address(BuiltinCall& call) {
    return call.return_string(windows_client().address);
}

constexpr builtin_entry kStatusBuiltins[] = {
    {"ptrace", ptrace, "[long] (long process, const string short.text(), const string long.text())",
     "ptrace(process, short.text, long.text) keeps the two texts (31 and 127 characters) in the process's debugger "
     "record; 1, or -1 for an unknown process."},
    {"grab.mwindow", grab_mwindow, "void (long first, long second)",
     "Asks the display server to give this process's main window the input (grab)."},
    {"pstat", pstat, "[long] (ref long process, ref string name(), ref long status())",
     "pstat(process, name, status) tells of the process (0: the initial one): its id, session code and up to 12 status "
     "values (state, group, parent, flags, nice, ticks, ...); returns the next process's id, 0 after the last, -1 for "
     "an unknown one. Start with 0 to list them all."},
    {"oipstat", oipstat, "[long] (long process, long instance, ref string name(), [ref string path()])",
     "oipstat(process, instance, name, [path]) gives the name (and path) of an object instance of the process, -1 for "
     "the first; returns the next instance's number, 0 after the last."},
    {"obj_in_core", obj_in_core, "[long] (ref string text())",
     "Puts the list of the objects in the object cache into the text; 0."},
    {"get.ruvo.username", bi_get_ruvo_username, "[long] (ref string name())",
     "Puts the user of a Windows client's connection (the part of its user text before \"@\") into the text; 1, or 0 "
     "when there is none."},
    {"get.ruvo.hostname", bi_get_ruvo_hostname, "[long] (ref string name())",
     "Puts the host of a Windows client's connection into the text; 1, or 0 when there is none."},
    {"get.ruvo.ip.address", bi_get_ruvo_ip_address, "string ()",
     "The address of the host of a Windows client's connection, empty when there is none."},
};

}  // namespace

BuiltinFamily process_status_builtins() {
    return {"process status", kStatusBuiltins};
}

}  // namespace tarv::builtins
