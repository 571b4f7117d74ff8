// ntvekta, the runtime: it runs compiled 4GL programs as processes of one virtual machine.

#include <cstdio>
#include <cstdlib>

#include "builtins/all/families.h"
#include "builtins/database/error_handling.h"
#include "builtins/database/runtime_database.h"
#include "builtins/dictionary/tools_table.h"
#include "builtins/display/forms/form_listing.h"
#include "builtins/display/forms/option_tables.h"
#include "builtins/display/forms/window_colours.h"
#include "builtins/display/status_bar.h"
#include "builtins/http/curl_process.h"
#include "builtins/permissions/permissions.h"
#include "builtins/permissions/session_roles.h"
#include "builtins/runtime/control_commands.h"
#include "builtins/xml/message_log.h"
#include "builtins/xml/process_context_builtins.h"
#include "db/client/client.h"
#include "db/common/auditing.h"
#include "db/dictionary/dictionary.h"
#include "debug/debugger/debugger.h"
#include "debug/profiler/profile_builtins.h"
#include "debug/profiler/profiler_port.h"
#include "debug/profiler/report_page.h"
#include "debug/remote/debugger_builtins.h"
#include "debug/remote/remote_control.h"
#include "display/debugger_screen.h"
#include "display/diagnostics.h"
#include "env/files/directories.h"
#include "env/files/file_operations.h"
#include "env/log/diagnostics.h"
#include "env/settings/variables.h"
#include "env/streams/descriptor_slots.h"
#include "env/system/crash.h"
#include "env/system/exit_functions.h"
#include "env/system/startup.h"
#include "env/trace/trace_log.h"
#include "env/users/roles.h"
#include "env/users/users.h"
#include "ipc/object_cache.h"
#include "ipc/remote_file_servers.h"
#include "ipc/shared_memory.h"
#include "ipc/timers.h"
#include "memory/host.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/stop_signals.h"
#include "programs/ntvekta/command_line.h"
#include "programs/ntvekta/display_link.h"
#include "programs/ntvekta/first_process.h"
#include "programs/ntvekta/hooks.h"
#include "programs/ntvekta/log_file.h"
#include "programs/ntvekta/shutdown.h"
#include "statement/statement.h"
#include "text/locale.h"
#include "text/log_converter.h"
#include "text/normalize.h"
#include "text/shared/locale_store.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/machine.h"
#include "vm/messages.h"
#include "vm/process/creation.h"
#include "vm/process/scheduler.h"
#include "vm/trace_lines.h"

namespace tarv {
namespace {

using namespace std::chrono_literals;

constexpr size_t kMaxProcessSetName = 1006;
constexpr size_t kMaxLogTag = 255;
constexpr std::string_view kPermitForNoReferences = "permit_unchecked_run_once";

/// The user gets this long to read why the runtime ends.
constexpr auto kTimeToRead = 5s;

/// For when there is something to close down already.
[[noreturn]] void give_up(const char* reason) {
    tell_user(MessageKind::kError, "%s", reason);
    platform::pause(kTimeToRead);
    stop(StopCause::kFailure);
}

/// All programs that one has started log under its name.
void start_logging(std::string_view program) {
    const std::optional<std::string> first_of_set = al_getenv_nonempty("PROCESS_SET_INFO");
    if (!first_of_set) al_setenv("PROCESS_SET_INFO", program.substr(0, kMaxProcessSetName));
    install_log_hooks();
    install_log_converter();
    use_shared_locales();
    log_start_program(first_of_set.value_or(std::string(program)));
    al_display_alloc_symbols();
    al_set_program_path(platform::program_path());
}

void prepare_process(const CommandLine& line) {
    report_memory_at_stop(line.memory_report);
    if (const auto type = al_getenv("MINIDUMP_TYPE")) al_set_minidump_type(*type);
    install_file_hooks();
    al_setenv("LD_PRELOAD", "");
    mark("Vekta after parse arguments");
    read_role_resources();
    mark("Vekta after set_resources");
    choose_log_file();
    if (line.delay > 0) platform::sleep_for(std::chrono::seconds(line.delay));
    mark("Vekta after delay_ready");
    al_timer_init();
}

std::string why_user_is_refused(int result) {
    const char* const name = user_record().name.c_str();
    switch (result) {
        case kUserTerminalRefused: return mr_text(MR_E_TERM);
        case kUserOutsideHours: return mr_text(MR_E_TIME);
        case kUserNotValid: return formatted(mr_text(MR_BAD_USER), name);
        default: return formatted(mr_text(MR_E_USER), name);
    }
}

/// The user's file may set any resource, so what the options have said is put back afterwards.
void admit_user(const CommandLine& line) {
    const uint32_t asked_for = debug_flags();
    const int result = init_vekta_user();
    mark("Vekta after init_vekta_user");
    init_messages();
    mark("Vekta after init_messages");
    al_load_al_texts(user_record().language);
    mark("Vekta after init_al_messages");
    ds_load_texts(user_record().language);

    debug_flags() |= asked_for;
    if (line.no_debugger) settings().disable_debugger = 1;
    low_memory_threshold() = settings().low_memory_threshold;
    TraceOutput& output = trace_output();
    output.flags |= settings().vekta_flags;
    if (output.tag.empty()) output.tag = settings().qrv_trace_tag.substr(0, kMaxLogTag);
    if (settings().keymap.empty()) settings().keymap = 'k' + user_record().name;

    if (result != kUserOk) refuse(why_user_is_refused(result));
    mark("Vekta after init_user(2)");
    if (!builtins::load_session_roles()) refuse("An error occurred while reading the Session-Roles");
    if (debug_on(dbg::kAms)) role_print_all();
}

/// In kilobytes; a failure leaves the process as it was and the start goes on.
void set_working_set() {
    const int32_t minimum = settings().wss_min;
    const int32_t maximum = settings().wss_max;
    if (minimum <= 0 || maximum <= 0) return;
    constexpr uint64_t kKilobyte = 1024;
    if (!platform::set_working_set(minimum * kKilobyte, maximum * kKilobyte)) {
        log_mesg("vekta", 0, "Failed to set workingset size for process to %dK (min) / %dK (max)", minimum, maximum);
    }
}

void attach_shared_memory() {
    if (settings().install_mode) return qdm_disable_audit();
    if (link_shm() != 0 || !shm_get_header()) refuse("Shared memory not loaded or not accesible");
    ShmInitGlobals();
}

void serve_control_command(std::string& record, uint32_t sender, const PipeOutput& output) {
    ControlCommand command = ControlCommand::from_record(record);
    command.set_sender(sender);
    builtins::shell_command(command, output);
    record = command.to_record();
}

void install_signal_handlers() {
    constexpr const char* kArea = "signal handler";
    platform::ignore_broken_pipes();
    if (!platform::catch_stop_signals()) log_mesg(kArea, kLogErrno, "Unable to catch SIGINT and SIGTERM");
    CreateTarvMsgPipe(true, serve_control_command);
    if (al_getenv("CORE")) {
        log_mesg(kArea, kLogInfo, "CORE is set; not setting emergency handler exit_vekta");
    } else if (al_register_function(exit_vekta) != 0) {
        log_mesg(kArea, 0, "Unable to add function exit_vekta() to signal handling facility");
    }
}

void start_machine() {
    static builtins::RolePermissions permissions;
    static builtins::RuntimeDatabase database;
    ports().permissions = &permissions;
    ports().observers.push_back(&builtins::process_context_inheritance());
    ports().observers.push_back(&builtins::status_bar_observer());
    ports().observers.push_back(&builtins::form_listing());
    ports().observers.push_back(&builtins::form_reshowing());
    ports().observers.push_back(&builtins::xml_fatal_error_log());
    ports().database = &database;
    static builtins::ToolsTableReader tools_table;
    permissions.use_tools_table(tools_table);
    profiler::plug_in_profiler();
    debugger::plug_in_debugger(ports().display ? &ds_debugger_screen() : nullptr);
    profiler::set_tools_table(&tools_table);
    std::vector<BuiltinFamily> families = builtins::all_builtin_families();
    families.push_back(profiler::profile_builtins());
    families.push_back(debugger::debugger_builtins());
    machine().builtins.reserve(families);
    for (const BuiltinFamily& family : families) {
        if (!machine().builtins.add(family)) give_up("Two built-in functions have the same name");
    }
    debugger::plug_in_remote_debugger();
    al_slots_init();
    builtins::curl_pool_start_up();
    init_schedule();
    acknowledge_display();
    log_set_callback(trace_message_sender);
    if (!init_process()) stop(StopCause::kFailure);
    start_display_timers();
}

/// A marker file permits one start, and is used up whatever it holds.
bool norefs_allowed() {
    const std::string path = get_qrv_dir() + "/lib/defaults/migrations";
    StreamPtr marker = sopen("{nolog}" + path, "r");
    if (!marker) return false;
    const bool permits = sgetstring(*marker, kPermitForNoReferences.size()) == kPermitForNoReferences;
    sclose(marker);
    return stream_remove(path) == 0 && permits;
}

void log_on_to_database(const CommandLine& line) {
    if (qdm_logon(user_record().name) < 0) {
        give_up(qdm_errno == E_QDM_ROLE_CORRUPT ? "There is a corrupt role." : "Could not log you on to the database");
    }
    sql_init();
    builtins::test_retry_warning();
    if (!line.no_references) return;
    if (!norefs_allowed()) give_up("norefs mode is not allowed");
    c_set_no_references();
    tell_user(MessageKind::kWarning, "You are running without reference checks\n");
}

FirstStart start_up(const CommandLine& line, std::span<char* const> args) {
    plug_in_remote_files();
    prepare_process(line);
    connect_display(line, args);
    admit_user(line);
    blat_open();
    install_database_hooks(machine().object_counters.object_counters_init());
    if (line.debug_xml) install_xml_hooks();
    set_working_set();
    attach_shared_memory();
    // The runtime's own texts are Latin-1 whatever the user's locale; the user's is a value of the programs'. The text
    // layer tells the user itself why its locales cannot be read, and goes on with its built-in one.
    static_cast<void>(TSSchange_locale("ISO-8859-1", tss_error_handler));
    TSSuse_icu_normalize();
    init_local_dd();
    install_signal_handlers();
    start_machine();
    // A user interface started by a service has its options from the start.
    if (line.remote) static_cast<void>(builtins::dtopt_tables());
    log_on_to_database(line);
    const FirstStart how = choose_start_program(line);
    builtins::RolePermissions::ams_init(start_program_manages_permissions(how), *machine().root);
    return how;
}

void trace_display_messages() {
    if (trace_output().flags & kTraceDisplay) ds_toggle_trace();
}

}  // namespace
}  // namespace tarv

namespace {

const char* first_program(const tarv::CommandLine& line) {
    return line.program.empty() ? "the first program" : line.program.front().c_str();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarv;
    const std::span<char* const> args(argv, argc);
    // Never destroyed: the process ends in `stop`, and exit handlers may still ask which 4GL process was running.
    static Machine& runtime = *new Machine;
    runtime.startup_environment = platform::all_variables();

    if (!apply_early_options(args)) {
        std::fputs("Cannot set QRV. Exiting...\n", stderr);
        return -1;
    }
    close_stdinouterr();
    start_logging(args.front());
    const std::optional<CommandLine> line = parse_command_line(args);
    if (!line) return EXIT_FAILURE;

    const FirstStart how = start_up(*line, args);
    mir_process* const first = start_first_process(line->program, how);
    hand_over_display(first, *line);
    trace_display_messages();
    // Started remotely, the runtime goes on for the session file's programs.
    if (!first && !how.remote) {
        tell_starter(formatted("%s: could not start %s; %s says why\n", al_get_program_name().c_str(),
                               first_program(*line), trace_output().log_file.c_str()));
        stop(StopCause::kFailure);
    }
    run_processes();
    if (first_process_failed()) {
        tell_starter(formatted("%s: %s ended in an error; %s says why\n", al_get_program_name().c_str(),
                               first_program(*line), trace_output().log_file.c_str()));
    }
    stop(first_process_failed() ? StopCause::kFailure : scheduler_state().stop.value_or(StopCause::kOrdinary));
}
