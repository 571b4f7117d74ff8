#include "vm/user_messages.h"

#include <cstdio>
#include <utility>

#include "env/log/log.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/messages.h"
#include "vm/ports.h"
#include "vm/process/creation.h"
#include "vm/process/kelm.h"
#include "vm/process/scheduler.h"
#include "vm/trace_lines.h"

namespace tarv {
namespace {

constexpr size_t kMaxMessage = 4095;
/// Of the flags that a new process inherits, the one that the message program is not given.
constexpr uint32_t kNotForTheMessageProgram = 2;

struct KindNames {
    const char* label;
    const char* subject;  // for the listeners
};

KindNames names_of(MessageKind kind) {
    switch (kind) {
        case MessageKind::kMessage: return {"DS MESSAGE     ", nullptr};
        case MessageKind::kWarning: return {"DS WARNING     ", "warning"};
        case MessageKind::kError: return {"DS ERROR       ", "error"};
        case MessageKind::kFatal: return {"DS FATAL ERROR ", "fatal.error"};
    }
    return {"", nullptr};
}

void show_on_display(int32_t pid, MessageKind kind, const std::string& text) {
    ports().display->send_message(pid, kind, text);
    if (kind != MessageKind::kMessage && debug_on(dbg::kMessages)) {
        const mir_process* const process = find_process(pid);
        if (process && process->debugger) process->debugger->debug_reset_step();
    }
    if (trace_output().log_file_in_use) trace_print("%s: %s\n", names_of(kind).label, text.c_str());
}

}  // namespace

void ds_send_message(int32_t pid, MessageKind kind, std::string_view text) {
    std::string message(text);
    if (kind == MessageKind::kWarning || kind == MessageKind::kError) message += debug_position_text();
    if (message.size() > kMaxMessage) message.resize(kMaxMessage);
    if (const char* const subject = names_of(kind).subject) kelm_include_event(subject, message);

    if (ports().display) return show_on_display(pid, kind, message);
    std::fprintf(stderr, "%s\n", message.c_str());
    // To the log only, whose callback would show the text a second time.
    log_mesg("ds_send_message", kLogFile, "%s", message.c_str());
}

void ds_message_box(std::string_view text) {
    const std::string message(text.substr(0, kMaxMessage));
    mir_process& caller = *current_process();
    const uint32_t inherited = std::exchange(caller.process_flags, caller.process_flags & ~kNotForTheMessageProgram);
    mir_process* const box = exec_process_ext(kMessageProgram, StartState::kRunning);
    caller.process_flags = inherited;
    if (!box) {
        std::fprintf(stderr, "%s%s\n", message.c_str(), mr_text(MR_MSG_TKST));
        return;
    }
    set_process_argv(*box, {message, mr_text(MR_MSG_TKST)});
    if (caller.state == ProcessState::kInit) return;
    caller.end_slice();
    make_sleeping(caller);
}

}  // namespace tarv
