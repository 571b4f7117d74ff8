#include "builtins/display/status_bar.h"

#include <vector>

#include "builtins/display/call_helpers.h"
#include "builtins/display/forms/option_tables.h"
#include "display/codec.h"
#include "display/link.h"
#include "display/main_windows.h"
#include "display/process_requests.h"
#include "display/startup.h"
#include "env/users/user_record.h"
#include "text/width.h"
#include "vm/builtin.h"
#include "vm/process/process.h"
#include "vm/process/scheduler.h"

namespace tarv::builtins {
namespace {

/// The process whose fields were shown last.
int32_t status_bar_owner = 0;

ProcessStatusBar& bar_of(mir_process& process) {
    return process.extension<ProcessStatusBar>();
}

int32_t main_window_of(mir_process& process) {
    return process.extension<ds_process_windows>().main_window;
}

/// What field 1 shows: the session code when it names a menu session, else the object's name.
std::string own_name(const mir_process& process) {
    return process.session_name.starts_with('m') ? process.session_name : process.program_name;
}

/// The text cut to what a field holds and shows.
std::string fitted(std::string_view text) {
    std::vector<char> out(kStatusFieldBytes + 1);
    const FittedText fit = TSSmbs_fit_width(out, text, kStatusFieldColumns, user_record().ghostend, 0);
    return std::string(out.data(), fit.length);
}

void send_field(mir_process& process, size_t field) {
    const int32_t window = main_window_of(process);
    if (window == 0 || !ds_link_up()) return;
    ds_set_status_field(link_pid(process), window, static_cast<int32_t>(field), bar_of(process).fields[field]);
}

/// The processes of the three lists that share the main window.
std::vector<mir_process*> sharing(int32_t window) {
    std::vector<mir_process*> found;
    for (mir_process* other : living_processes())
        if (main_window_of(*other) == window) found.push_back(other);
    return found;
}

class Observer final : public ProcessObserver {
public:
    void process_comes_to_run(mir_process& process) override {
        const ProcessStatusBar* bar = process.extensions.find<ProcessStatusBar>();
        if (bar && (bar->status & kStatusBarOn) && (bar->status & kStatusBarHidden)) status_bar_show(process);
    }
};

/// A message number's status text, or the text itself.
std::string field_argument(BuiltinCall& call, int index) {
    if (call.arg(index).has(sym::LONG)) return std::string(option_label(call.long_arg(index)));
    return std::string(call.string_arg(index));
}

BuiltinResult switch_bar(BuiltinCall& call, bool on) {
    mir_process& process = call.process();
    if (on && ds_startup().connection_kind == static_cast<int32_t>(DsConnectionKind::kNone))
        return call.return_nothing();
    const auto apply = [on](mir_process& target) {
        ProcessStatusBar& bar = bar_of(target);
        bar.status = on ? bar.status | kStatusBarOn : bar.status & ~kStatusBarOn;
    };
    if (call.has_arg(0) && call.long_arg(0) != 0) {
        apply(process);
    } else {
        for (mir_process* other : sharing(main_window_of(process))) apply(*other);
    }
    return call.return_nothing();
}

BuiltinResult status_on(BuiltinCall& call) {
    return switch_bar(call, true);
}

BuiltinResult status_off(BuiltinCall& call) {
    return switch_bar(call, false);
}

BuiltinResult status_mess(BuiltinCall& call) {
    status_field_text(call.process(), 2, field_argument(call, 0));
    return call.return_nothing();
}

BuiltinResult status_field(BuiltinCall& call) {
    const int32_t field = call.long_arg(0);
    status_field_text(call.process(), field, field_argument(call, 1));
    return call.return_nothing();
}

constexpr builtin_entry kStatusBarBuiltins[] = {
    {"status.on", status_on, "void ([long only.me])",
     "Turns the status bar on for the process when only.me is given and not 0, else for every process of its main "
     "window."},
    {"status.off", status_off, "void ([long only.me])", "Turns the status bar off, as status.on turns it on."},
    {"status.mess", status_mess, "void (...)",
     "status.mess(text or number) shows the text, or the status text of that number, in status field 2."},
    {"status.field", status_field, "void (long field, ...)",
     "status.field(field, text or number) sets status field 1 to 5; field 1 always shows the process's own name."},
};

}  // namespace

void status_field_text(mir_process& process, int32_t field, std::string_view text) {
    ProcessStatusBar& bar = bar_of(process);
    if (!(bar.status & kStatusBarOn)) return;
    bar.status |= kStatusFieldsChanged;
    if (field < 1 || field > static_cast<int32_t>(kStatusFields)) return;
    // Field 1 always names the process, whatever text is given for it: the bar shows whose it is.
    const std::string name = field == 1 ? own_name(process) : std::string(text);
    std::string& stored = bar.fields[static_cast<size_t>(field - 1)];
    if (stored == std::string_view(name).substr(0, kStatusFieldBytes)) return;
    stored = fitted(name);
    if (main_window_of(process) == 0 || !ds_link_up()) return;
    send_field(process, static_cast<size_t>(field - 1));
    DsFlush();
}

void status_bar_show(mir_process& process) {
    ProcessStatusBar& bar = bar_of(process);
    const int32_t window = main_window_of(process);
    size_t first = 0;
    if (bar.fields[0].empty()) {
        if (bar.status & kStatusBarOn) {
            bar.status |= kStatusFieldsChanged;
            bar.fields[0] = fitted(own_name(process));
            send_field(process, 0);
        }
        first = 1;
    }
    if (window != 0 && ds_link_up()) {
        for (size_t field = first; field < kStatusFields; ++field) send_field(process, field);
        DsFlush();
    }
    status_bar_owner = process.pid;
    for (mir_process* other : sharing(window)) {
        if (other == &process) continue;
        ProcessStatusBar& theirs = bar_of(*other);
        theirs.status |= kStatusBarHidden;
    }
    bar.status &= ~kStatusBarHidden;
}

ProcessObserver& status_bar_observer() {
    static Observer observer;
    return observer;
}

BuiltinFamily status_bar_builtins() {
    return {"display status bar", kStatusBarBuiltins};
}

}  // namespace tarv::builtins
