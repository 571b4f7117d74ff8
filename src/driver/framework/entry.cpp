#include "driver/framework/entry.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/framework/server/admin_commands.h"
#include "driver/framework/server/dispatch.h"
#include "driver/framework/server/server.h"
#include "env/files/directories.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/system/startup.h"
#include "env/system/version.h"
#include "env/trace/trace_log.h"
#include "env/users/users.h"
#include "ipc/combo.h"
#include "ipc/connection.h"
#include "ipc/server_start.h"
#include "ipc/wait.h"
#include "memory/allocator.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/stop_signals.h"
#include "sql/base/logger.h"
#include "text/log_converter.h"
#include "text/shared/locale_store.h"
#include "util/short_options.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

struct DriverProcess {
    StreamPair client;
    bool started_manually = false;
    std::string error_file;
};

DriverProcess& process() {
    static DriverProcess instance;
    return instance;
}

std::string in_temporary_directory(const std::string& name) {
    return al_get_qrv_tmp().value_or(".") + "/" + name;
}

bool asks_for_version(std::span<char* const> args) {
    return args.size() == 2 && starts_with_ignoring_case(args[1], "-v");
}

/// The runtime starts a driver for a server of its table; a developer sets DB_MANUAL to the connection to wait on.
void print_usage(std::FILE* stream, const char* program) {
    std::fprintf(stream,
                 "Usage: %s -v | [server [port]]\n"
                 "   -v, -V: print the version\n"
                 "The runtime starts the driver and hands it the connection to its client. With DB_MANUAL set,\n"
                 "the driver waits for a client under that name.\n",
                 program);
}

void explain_start_by_hand(const char* program) {
    std::fprintf(stderr,
                 "%s: there is no client to serve. The runtime, or a database tool, starts this program for a server "
                 "of lib/ipc_info and hands it the connection to its client; to wait for a client by hand, set "
                 "DB_MANUAL (see --help).\n",
                 program);
}

void start_environment(std::string_view program) {
    install_log_converter();
    use_shared_locales();
    log_set_progname(program, kLogFile);
    al_display_alloc_symbols();
    al_init_user(kUserAnyAccount);
}

/// The SQL engine's trace of a driver program writes into the driver's log, under QPS when nothing else opened it.
void start_log_for_sql_trace() {
    if (dbs_log_is_open()) return;
    dbs_settings().dbslog = kDbsLogQps;
    dbs_log_start();
}

void dbs_program_start(std::string_view program) {
    (void)platform::catch_stop_signals();
    std::signal(SIGINT, SIG_IGN);  // an interrupt from the terminal is meant for the client
    start_environment(program);
    sql_set_trace_start(start_log_for_sql_trace);
    process().error_file =
        in_temporary_directory(formatted("%s%d.err", al_get_program_name().c_str(), platform::process_id()));
    log_redirect_stderr(process().error_file);
}

void remove_empty_error_file() {
    const std::string& path = process().error_file;
    if (path.empty()) return;
    log_redirect_stderr("");
    if (const auto status = platform::file_status(path); status && status->size == 0) (void)platform::remove_file(path);
}

/// For debugging: requests and answers go through two files.
void connect_manually(const std::string& identifier) {
    StreamPair& client = process().client;
    client.output = sopen_path(in_temporary_directory("dbs.to.client." + identifier), "w");
    client.input = sopen_path(in_temporary_directory("client.to.dbs." + identifier), "r");
    if (!client.output || !client.input) {
        std::fputs("Could not start db driver manually\n", stderr);
        std::exit(1);
    }
    std::fputs("Started db driver manually\n", stderr);
    process().started_manually = true;
}

/// Only a library is served in its client's own process. A program that was started without the arguments of a
/// connection, by hand for instance, has nobody to wait for.
bool has_client(std::span<char* const> args, const StreamPair& client) {
    const ipc_connection* connection = ipc_connection_of(*client.input);
    return args.empty() || ipc_is_combo_driver() || !connection || (connection->flags & kIpcInProcess) == 0;
}

void connect_to_client(std::span<char* const> args) {
    std::optional<StreamPair> client = ipc_server_init(args);
    if (!client || !has_client(args, *client)) {
        log_mesg("init_server", 0, "init_server() failed.");
        remove_empty_error_file();
        std::exit(1);
    }
    // A lost client then ends the request in progress, and the driver rolls back from a known state.
    ipc_ignore_loss(*client->input, true);
    process().client = std::move(*client);
}

void serve_admin_command(std::string& record, uint32_t sender, const PipeOutput& reply) {
    ControlCommand command = ControlCommand::from_record(record);
    command.set_sender(sender);
    dbs_serve_command(command, reply);
    record = command.to_record();
}

/// Requests are served inside the wait. The driver ends when a wait has nothing left to wait for, or fails: true,
/// after saying so, unless a stop ended it.
bool wait_and_serve() {
    IpcAddInputStream(*process().client.input, dbs_serve_request);
    CreateTarvMsgPipe(false, serve_admin_command);
    while (!platform::stop_requested()) {
        if (ipc_wait_to_serve()) continue;
        const int error = errno;
        if (platform::stop_requested()) break;
        log_mesg("dbs", 0, "No more data available (errno %d)", error);
        return true;
    }
    return false;
}

}  // namespace

int dbs_program_main(std::span<char* const> args, LayerInitialiser initialiser) {
    answer_help(args, [&](std::FILE* stream) { print_usage(stream, args.front()); });
    if (asks_for_version(args)) {
        print_version_info(kPrintProduct | kPrintDatabase, build_facts());
        return 0;
    }
    // The runtime passes no such word; standard error goes to the driver's error file from the start on.
    if (args.size() > 1 && std::string_view(args[1]).starts_with("--")) {
        std::fprintf(stderr, "%s: unknown option %s (see --help)\n", args.front(), args[1]);
        return 1;
    }
    // Standard error goes to the error file from here on, so a start by hand is explained now; the start then fails
    // as any other whose connection cannot be made.
    if (!al_getenv_nonempty("DB_MANUAL") && !ipc_args_name_connection(args)) explain_start_by_hand(args.front());
    dbs_program_start(args.front());
    dbs_driver_init(args, initialiser);
    if (process().started_manually) {
        while (!platform::stop_requested()) dbs_serve_request();
    } else if (wait_and_serve()) {
        // With nobody left to serve the program returns: only the process's exit handlers run, and the error file
        // stays whatever it holds.
        return 0;
    }
    dbs_on_signal();
}

void dbs_driver_init(std::span<char* const> args, LayerInitialiser initialiser) {
    if (args.empty()) start_environment("dbserver_dll");
    install_build_facts(build_facts());
    if (const std::optional<std::string> identifier = al_getenv_nonempty("DB_MANUAL")) {
        connect_manually(*identifier);
    } else {
        connect_to_client(args);
    }
    const al_stream& input = *process().client.input;
    if (!args.empty()) dbs_get_server().name = args.front();
    blat_open();
    // The port is read as atoi reads it: its leading decimal digits.
    if (args.size() > 1) {
        blat_queue_peer(static_cast<int32_t>(std::strtol(args[1], nullptr, 10)), ipc_peer_host(input));
    }
    dbs_set_layer(initialiser());
    dbs_set_checkpoint_name(formatted("db.%d", ipc_get_peer_pid(input)));
}

void dbs_serve_request() {
    if (!dbs_dispatch_request(*process().client.input, *process().client.output)) dbs_on_signal();
}

void dbs_serve_command(ControlCommand& command, const PipeOutput& reply) {
    dbs_handle_command(command, reply, process().error_file);
}

void dbs_on_signal() {
    dbs_detach_server();
    sclose(process().client.output);
    sclose(process().client.input);
    remove_empty_error_file();
    std::exit(0);
}

void* dbs_smoketest_alloc(void* block, int& pool_id) {
    constexpr int kSize = 1024;
    void* fresh = mal_allocater(kSize, kMalDefault | kMalHeader | kMalZero, 0);
    pool_id = mal_reserve_id(0, kSize, nullptr, "combo_smoketest_alloc");
    mal_free(block);
    return fresh;
}

}  // namespace tarv::driver
