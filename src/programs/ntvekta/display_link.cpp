/*
 * Picks the kind of display server from the options, opens the link to it, and carries the
 * runtime's start-up and end over that link. connect_display has to run first, because it sets
 * remote_start, ports().display and the dispatch hooks, which the later functions and callbacks
 * rely on. choose_start_program turns the server's kind and the user's record into a FirstStart,
 * and hand_over_display takes the first process, which may be null. Time-outs and link errors
 * arrive through callbacks, and these end the runtime with stop() and not with exit().
 */
#include "programs/ntvekta/display_link.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "builtins/libraries/external_calls.h"
#include "display/dispatch.h"
#include "display/display_port.h"
#include "display/keymaps.h"
#include "display/link.h"
#include "display/process_requests.h"
#include "display/startup.h"
#include "display/timeouts.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/users/user_record.h"
#include "ipc/connection.h"
#include "platform/clock.h"
#include "programs/ntvekta/hooks.h"
#include "programs/ntvekta/indicators.h"
#include "programs/ntvekta/log_file.h"
#include "programs/ntvekta/shutdown.h"
#include "text/locale.h"
#include "vm/diagnostics.h"
#include "vm/machine.h"
#include "vm/messages.h"
#include "vm/ports.h"
#include "vm/process/stopping.h"
#include "vm/settings.h"
#include "vm/trace_lines.h"
#include "vm/user_messages.h"

namespace tarv {
namespace {

using namespace std::chrono_literals;

constexpr int kExitNoDisplay = 2;
constexpr int32_t kSecondsInMinute = 60;
/// The user gets this long to read why the runtime ends.
constexpr auto kTimeToRead = 5s;
constexpr auto kTimeToReadRefusal = 60s;

// Built on the first call and kept to the end of the program, so the pointer that connect_display
// puts in ports() stays valid.
DsDisplayPort& display_port() {
    static DsDisplayPort port;
    return port;
}

struct Choice {
    int32_t server_type;
    int32_t connection_kind;
};

// Either display flag gives the manual connection kind, and kDisplayKa wins when both are set.
// Otherwise a remote start gets a pipe, a local server gets no display, and a start with neither
// option ends here. With `remote` and `server` both set, `remote` decides.
Choice choose_display(const CommandLine& line) {
    const uint32_t flags = trace_output().flags;
    if (flags & (kDisplayKa | kDisplayKx)) {
        TSSchange_locale("ISO-8859-1", tss_error_handler);
        return {flags & kDisplayKa ? kDsServerKa : kDsServerKx, static_cast<int32_t>(DsConnectionKind::kManual)};
    }
    Choice choice{0, static_cast<int32_t>(DsConnectionKind::kPipe)};
    if (line.server && !line.remote) {
        // special_server() learns of this choice through the environment alone, so the variable
        // must be set before hand_over_display and close_display ask.
        if (al_setenv("SPECIAL_SERVER", "UIINDEPENDANT") < 0) {
            trace_print("Cannot set environment variable SPECIAL_SERVER, unable to continue.\n");
            std::exit(EXIT_FAILURE);
        }
        choice = {kDsServerNone, static_cast<int32_t>(DsConnectionKind::kNone)};
    } else if (!line.server && !line.remote) {
        trace_print("%s", mr_text(MR_START_UI));
        std::exit(EXIT_FAILURE);
    }
    // Comes after the exits above, so that their text is out before this call redirects the
    // streams. The manual kinds return earlier and are not redirected here.
    close_stdinouterr();
    mark("Vekta after close_stdinouterr");
    return choice;
}

/// The link is gone: what remains closes down, and the end is a failure.
void link_lost(al_stream* /*input*/) {
    ds_connection_failed();
    stop(StopCause::kFailure);
}

void ds_timeout(int32_t seconds) {
    log_mesg("DS timeout", 0, "Connection to Display Server timed out after %d minutes", seconds / kSecondsInMinute);
    stop(StopCause::kFailure);
}

// Inactivity counts as an ordinary end, whereas a silent display server in ds_timeout counts as a
// failure.
void session_timeout(int32_t seconds) {
    log_mesg("session timeout", 0, "Vekta stopped by Session Timeout Timer (after %d minutes of complete inactivity).",
             seconds / kSecondsInMinute);
    stop(StopCause::kOrdinary);
}

// Also true when the variable was in the environment from the start, not only when choose_display
// has set it.
bool special_server() {
    return al_getenv("SPECIAL_SERVER").has_value();
}

/// A service put its connection in front of the options: only then does the ordinary end say CloseServer.
bool remote_start = false;

}  // namespace

void connect_display(const CommandLine& line, std::span<char* const> args) {
    remote_start = line.remote;
    const Choice choice = choose_display(line);
    ds_install_key_maps();
    DsStartupState& state = ds_startup();
    state.server_type = choice.server_type;
    state.connection_kind = choice.connection_kind;
    if (!ds_open_connection(args, choice.server_type, choice.connection_kind, ds_fatal_error_handler,
                            settings().unicode_display, link_lost)) {
        // The status alone tells the starter: main writes nothing of its own here.
        std::exit(kExitNoDisplay);
    }
    mark("Vekta after ds_connect_server");
    ds_dispatch_hooks().stop_runtime = [] { stop(StopCause::kOrdinary); };
    ds_dispatch_hooks().log_memory_cpu_indicators = log_memory_cpu_indicators;
    // Stays unset when there is no link, and hand_over_display tests the pointer for that.
    if (ds_link().connected) ports().display = &display_port();
}

void refuse(const std::string& reason) {
    DsSendNAck("%s", reason.c_str());
    if (!ds_link().connected) std::fprintf(stderr, "%s\n", reason.c_str());
    ds_read_ok();
    platform::pause(kTimeToRead);
    std::exit(EXIT_FAILURE);
}

void acknowledge_display() {
    if (ds_link().connected) ds_send_ok();
}

void start_display_timers() {
    if (settings().ds_timeout_detect > 0 && ds_server_type() != kDsServerNone && ds_link().connected) {
        // The settings are in minutes and the timers take seconds: 3 becomes 180, and ds_timeout
        // divides by 60 again for its log line. A setting of 0 sets no timer here, while the
        // session timer below is set without such a check.
        ds_set_ds_timeout_timer(settings().ds_timeout_detect * kSecondsInMinute, ds_timeout);
    }
    ds_set_session_timeout_timer(settings().session_timeout * kSecondsInMinute, session_timeout);
}

// `chosen` points into the user's record, so that its address can tell later which field was
// taken.
FirstStart choose_start_program(const CommandLine& line) {
    const UserRecord& user = user_record();
    FirstStart how{.remote = line.remote};
    const std::string* chosen = nullptr;
    switch (ds_server_type()) {
        case kDsServerKa: chosen = &user.startprogram; break;
        case kDsServerWindows:
        case kDsServerNone: chosen = &user.startprogram_gui; break;
        case kDsServerWeb: chosen = &user.startprogram_inet; break;
        default:
            // For a kind without a field of its own, a local start goes on without a start
            // program.
            if (line.remote) {
                trace_print("Invalid server type.\n");
                std::exit(EXIT_FAILURE);
            }
            return how;
    }
    if (!chosen->empty()) how.start_program = *chosen;
    // Comparing addresses covers kDsServerWindows and kDsServerNone alike, as both take this
    // field. An empty field in a local start, or for another kind, just leaves start_program
    // unset.
    if (chosen == &user.startprogram_gui && chosen->empty() && line.remote) {
        log_mesg("vekta", 0, "The user is not allowed to use RUVO directly.");
        tell_user(MessageKind::kError, "%s", mr_text(MR_RUVO_NOT_ALLOWED));
        tell_user(MessageKind::kError, "%s", mr_text(MR_CONTACT_ADMIN));
        platform::pause(kTimeToReadRefusal);
        stop(StopCause::kFailure);
    }
    return how;
}

void hand_over_display(mir_process* first, const CommandLine& line) {
    DisplayPort* const display = ports().display;
    // The graphical client tells its own type as its first server value; one of type 5 starts no sessions.
    std::array<int32_t, 2> type_and_client{};
    ds_server_info(type_and_client);
    const bool client_without_sessions = type_and_client[0] == kDsServerWindows && type_and_client[1] == kDsServerNone;
    // Stands before the test of `first`, so a remote start runs the session file even when no
    // first process could be started.
    if (display && line.remote && !client_without_sessions) display->execute_session_file(*machine().root);
    if (!first) return;
    if (special_server() && !line.remote) {
        // The DLL requests of the client go to it, and the client hears how each call has ended.
        ds_set_dll_executor(first->pid);
        if (ds_link().connected) {
            // The pid is copied into the callback because the callback outlives this call, and
            // `first` may no longer point to a process by then.
            builtins::external_calls().serve(first->pid, [pid = first->pid](const builtins::ExternalReply& reply) {
                ds_recv_dll(pid, reply.arguments, reply.returned, reply.outcome);
            });
        }
        // A local special server serves requests instead, so its first process does not get the
        // display below.
        return;
    }
    if (display) ds_hand_over_display(*first, *machine().root);
}

void ds_fatal_error_handler(std::string_view text) {
    // A string_view need not end in a zero byte, so its length is passed along.
    log_mesg("ds_fatal_error_handler", 0, "%.*s", static_cast<int>(text.size()), text.data());
    stop(StopCause::kFailure);
}

void close_display(bool always) {
    // Without `always`, one of these conditions is enough to skip CloseServer. With it, even the
    // test for a connection is passed over, which is why each stream is checked for null below.
    if (!always && (!remote_start || special_server() || display_kept_at_stop() || !ds_link().connected)) return;
    // The runtime is ending already: a client that has gone by now is no reason to end it again.
    for (const StreamPtr* stream : {&ds_link().input, &ds_link().output}) {
        if (*stream) ipc_ignore_loss(**stream, true);
    }
    ds_close_server();
}

}  // namespace tarv
