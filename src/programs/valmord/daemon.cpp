#include "programs/valmord/daemon.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "directory/directory.h"
#include "directory/publishing.h"
#include "env/files/directories.h"
#include "env/log/captured_message.h"
#include "env/log/log.h"
#include "env/settings/options.h"
#include "env/settings/resources.h"
#include "env/system/libraries.h"
#include "ipc/sock_client.h"
#include "ipc/sock_server.h"
#include "ipc/timers.h"
#include "ipc/wait.h"
#include "memory/allocator.h"
#include "net/http_client.h"
#include "platform/account.h"
#include "platform/clock.h"
#include "platform/cluster_node.h"
#include "platform/host_address.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/stop_signals.h"
#include "platform/system.h"
#include "platform/tcp_socket.h"
#include "programs/valmord/connections.h"
#include "programs/valmord/debug_log.h"
#include "programs/valmord/logon.h"
#include "programs/valmord/protocols.h"
#include "programs/valmord/reply.h"
#include "service/framework.h"
#include "service/message_box.h"

namespace tarv {
namespace {

constexpr const char* kArea = "TarvLogindInit()";
constexpr size_t kFirstStringRoom = 2048;
constexpr int kRexecPort = 512;
constexpr auto kRefusalPause = std::chrono::seconds(5);
constexpr uint32_t kAllVerbsButInstall = 0xFFF7;
constexpr int64_t kCurlBlockSize = 5120;
constexpr const char* kRemovedVariables[] = {"USER", "QRV_USER", "QRV_SHLIB", "QRV_LIB_PATH"};

/// Whether this build serves the application service requests.
#ifdef VALMORD_SERVICE_REQUESTS
constexpr bool kServiceRequestsSupported = true;
#else
constexpr bool kServiceRequestsSupported = false;
#endif

int32_t reuse_socket = 1;
// Where the daemon listens: empty for every interface, else an address or a host name of this machine.
std::string listen_address;
// How many seconds a client has for each piece of its request.
int32_t request_timeout = 30;
al_resource daemon_resources[] = {
    {.name = "reusesocket", .value = &reuse_socket, .default_text = "1"},
    {.name = "listenaddress", .value = &listen_address, .default_text = "", .flags = kResourceFromEnv},
    {.name = "requesttimeout", .value = &request_timeout, .default_text = "30", .flags = kResourceFromEnv},
};

// A failed accept for want of descriptors: the connections that are served shrink by so many, and accepting pauses.
// A logon needs room beside its socket: the authentication reads its configuration, modules and account files.
constexpr size_t kDescriptorHeadroom = 32;
constexpr std::chrono::milliseconds kAcceptPause{100};
// The descriptors are told to have run out once in such a period.
constexpr std::chrono::seconds kShortageTold{60};

std::vector<Option> daemon_options(DaemonOptions& options, bool& asked_for_help) {
    const auto show_info = [] {
        const std::string names = logind_list_names(ProtocolFlag::supported);
        if (names.empty()) {
            std::fprintf(stderr, "ERROR: No protocols available for daemon.\n");
        } else {
            std::fprintf(stderr, "Available protocol(s) for daemon: %s\n", names.c_str());
        }
    };
    const auto help = [&asked_for_help] { asked_for_help = true; };
    return {
        {"p", &options.port},
        {"d", SetBits{&options.debug, 1}},
        {"di", SetBits{&options.boot_debug, 1}},
        {"info", Action{show_info, true}},
        {"home", &options.home},
        {"mtdef", &options.service_types},
        {"midef", &options.service_instances},
        {"compat", &options.compat},
        {"r", &options.refresh},
        {"h", Action{help}},
        {"?", Action{help}},
    };
}

void log_usage(const std::string& program_name) {
    log_mesg("usage()", 0, "%s", valmord_usage(program_name).c_str());
}

/// -1 when the arguments are wrong; else whether help was asked for.
int parse_options(std::span<char* const> args, DaemonOptions& options) {
    bool asked_for_help = false;
    const std::vector<Option> table = daemon_options(options, asked_for_help);
    if (al_parse_args(args, table) < 0) return -1;
    return asked_for_help ? 1 : 0;
}

/// The daemon's arguments on the command line: they are checked, and the program ends.
int logind_check_arguments(std::span<char* const> args) {
    Daemon& daemon = logind_daemon();
    log_start_tool(args[0], kLogFile);
    DaemonOptions options;
    // The parser's reason goes to standard error too, beside the usage.
    const uint32_t logged = log_set_flags(0);
    log_set_flags(logged | kLogStderr);
    const int parsed = parse_options(args, options);
    log_set_flags(logged);
    if (parsed == 0) return EXIT_SUCCESS;
    // A wrong argument shows the usage too; -h and -? only log it.
    if (parsed < 0) {
        std::fputs("Wrong arguments provided. Daemon is not started.\n", stderr);
        std::fputs(valmord_usage(daemon.program_name).c_str(), stderr);
    }
    log_usage(daemon.program_name);
    return parsed < 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}

/// The address that the resource names; nothing, after logging, when it names none of this machine's.
std::optional<uint32_t> listening_address() {
    if (listen_address.empty()) return platform::kAnyAddress;
    const std::optional<uint32_t> address = platform::address_of_host(listen_address);
    if (!address) log_mesg(kArea, 0, "Unknown listen address '%s'", listen_address.c_str());
    return address;
}

bool enable_protocols(Daemon& daemon) {
    logind_debug_log("Daemon: Current OS user  : %s\n",
                     platform::current_account() ? platform::current_account()->name.c_str() : "?");
    struct Switch {
        LoginProtocolId id;
        int32_t TarvLoginParameters::*value;
        const char* available;
        const char* unsupported;
    };
    constexpr Switch kSwitches[] = {
        {LoginProtocolId::sspi, &TarvLoginParameters::SSPIEnabled, "Daemon: SSPI protocol is available and loaded.\n",
         "Daemon: SSPI protocol is not supported.\n"},
        {LoginProtocolId::rexec, &TarvLoginParameters::RexecEnabled, "Daemon: Rexec protocol is available.\n",
         "Daemon: Rexec protocol is not supported.\n"},
        {LoginProtocolId::login, &TarvLoginParameters::TarvLoginEnabled, "Daemon: Tarv Login protocol is available.\n",
         "Daemon: Tarv Login protocol is not supported.\n"},
        {LoginProtocolId::named_pipes, &TarvLoginParameters::NamedPipeEnabled,
         "Daemon: Named pipes protocol is available.\n", "Daemon: Named pipes protocol is not supported.\n"},
    };
    for (const Switch& entry : kSwitches) {
        if (logind_has_flag(entry.id, ProtocolFlag::supported)) {
            logind_set_flag(entry.id, ProtocolFlag::enabled, true);
            logind_debug_log("%s", entry.available);
        } else {
            logind_debug_log("%s", entry.unsupported);
            daemon.parameters.*entry.value = 0;
        }
        logind_set_flag(entry.id, ProtocolFlag::active,
                        logind_has_flag(entry.id, ProtocolFlag::enabled) && daemon.parameters.*entry.value != 0);
    }
    if (logind_has_flag(LoginProtocolId::service_requests, ProtocolFlag::supported)) {
        logind_set_flag(LoginProtocolId::service_requests, ProtocolFlag::enabled, true);
        const bool loaded = daemon.hooks.start_services && daemon.hooks.start_services(daemon.options);
        if (!loaded) return false;
        logind_set_flag(LoginProtocolId::service_requests, ProtocolFlag::active, true);
    } else {
        logind_debug_log("Daemon: ASM protocol is not supported.\n");
    }
    return true;
}

bool only_service_requests() {
    const std::string active = logind_list_names(ProtocolFlag::active);
    return active == "ASMRequest ";
}

int choose_port(Daemon& daemon) {
    int port = daemon.parameters.ListeningPort;
    if (logind_has_flag(LoginProtocolId::rexec, ProtocolFlag::active)) {
        if (daemon.options.port != 0 && daemon.options.port != kRexecPort) {
            logind_debug_log("Daemon: Forced listening port to default rexec port %d.\n", kRexecPort);
        }
        port = kRexecPort;
    } else if (daemon.options.port != 0) {
        port = daemon.options.port;
    } else {
        logind_debug_log("Daemon: Used user defined portnumber %d from registry.\n", port);
    }
    daemon.parameters.ListeningPort = port;
    logind_debug_log("Daemon: Set listening port to %d.\n", port);
    log_mesg(kArea, kLogInfo, "Starting daemon '%s', listening at port %d.", daemon.program_name.c_str(), port);
    return port;
}

void publish(const Daemon& daemon, int port) {
    const int32_t loaded = dir_load();
    if (loaded == kDirNotLoaded) {
        log_mesg(kArea, kLogWarning, "Directory services initialization failed.");
        return;
    }
    if (loaded == kDirNoLibrary) {
        log_mesg(kArea, kLogInfo, "Directory services not available (support DLL not found).");
        return;
    }
    if (loaded < 0) {
        log_mesg(kArea, 0, "Internal directory services initialization failure.");
        return;
    }
    const platform::Result<std::string> host = platform::host_name();
    if (!host) {
        log_mesg(kArea, 0, "gethostname() and GetComputerName() failed (error %d)", host.error().number);
        log_mesg(kArea, 0, "Unable to obtain hostname.");
        dir_unload();
        return;
    }
    const char* protocol = logind_has_flag(LoginProtocolId::sspi, ProtocolFlag::active)    ? "SSPI"
                           : logind_has_flag(LoginProtocolId::login, ProtocolFlag::active) ? "TARV"
                                                                                           : "EXEC";
    (void)daemon;
    if (DirPublishEnvironments(*host, port, protocol, platform::is_cluster_node()) != 0) {
        logind_debug_log("Daemon: %s\n", al_get_captured_message().text.c_str());
    }
    dir_unload();
}

ConnectionTable& connections() {
    static ConnectionTable table(connection_limit(platform::descriptor_limit()));
    return table;
}

RefusalLog& refusals() {
    static RefusalLog log;
    return log;
}

/// Until its request is read, what a connection logs comes at the rate of the refusal log.
bool refusal_may_be_logged() {
    size_t left_out = 0;
    const bool admitted = refusals().admit(left_out);
    if (left_out > 0)
        log_mesg("HandleRequest()", kLogWarning, "%zu messages of refused connections were left out", left_out);
    return admitted;
}

/// The first string chooses the protocol; a refused one is answered in its own form, after a pause.
void HandleRequest(logind_request& request) {
    std::string& first = request.first_string;
    bool received = false;
    {
        // The dispatch tells a failure in its own words.
        const QuietLog quiet;
        received = bl_recv_string(request.connection, first, kFirstStringRoom) == 0;
    }
    if (!received) {
        log_mesg("HandleRequest()", 0, "recv error");
        return;
    }
    const bool digits = !first.empty() && std::ranges::all_of(first, [](unsigned char c) { return std::isdigit(c); });
    const std::string_view name = digits ? std::string_view() : std::string_view(first);
    logind_protocol* chosen = nullptr;
    for (logind_protocol& protocol : logind_protocols()) {
        if (protocol.name == name) {
            chosen = &protocol;
            break;
        }
    }
    if (!chosen) {
        // Whatever the client sent may be a password: the record tells where it came from and what identifies it.
        const std::string from =
            request.peer_address ? platform::dotted_address(*request.peer_address) : std::string("an unknown peer");
        log_mesg("HandleRequest()", 0, "Unknown protocol from %s: a first string %s", from.c_str(),
                 described_client_bytes(first).c_str());
        return;
    }
    request.protocol = chosen->id;
    if (chosen->active && chosen->handler) {
        chosen->handler(request);
        return;
    }
    const std::string shown(logind_shown_name(*chosen));
    log_mesg("HandleRequest()", 0, "Client tried to connect with protocol '%s', which is not available/enabled",
             shown.c_str());
    logind_reply(request, "Server: protocol '%s' is not enabled/supported", shown.c_str());
    platform::pause(kRefusalPause);
}

void SocketConnector(int accepted, ConnectionSlot* slot) {
    platform::Descriptor socket(accepted);
    {
        logind_request request;
        request.connection.socket = socket.number();
        request.connection.timeout = std::max(request_timeout, 1);
        request.slot = slot;
        if (const platform::Result<platform::SocketAddress> peer = platform::peer_address_of(socket.number()))
            request.peer_address = peer->address;
        log_set_thread_filter(refusal_may_be_logged);
        logind_debug_log("Child: SocketConnector(): Handle request in SocketConnector().\n");
        if (const platform::Status blocking = platform::set_blocking(socket.number(), true); !blocking) {
            log_mesg("SocketConnector()", 0, "ioctlsocket: error %d", blocking.error().number);
        } else {
            HandleRequest(request);
        }
        log_set_thread_filter({});
    }
    // The socket is closed only once the table no longer names it.
    connections().release(*slot);
}

/// Accepting failed for want of descriptors: fewer connections are served from now on. That is told once in a while,
/// after the pause, when the connections that were shut down have given their descriptors back.
struct DescriptorShortage {
    int error = 0;
    size_t limit = 0;
    std::optional<std::chrono::nanoseconds> told;

    void note(int number) {
        error = number;
        limit = connections().shrink(kDescriptorHeadroom);
    }

    void tell() {
        if (error == 0) return;
        const std::chrono::nanoseconds now = platform::monotonic_time();
        if (!told || now - *told >= kShortageTold) {
            log_mesg("HandleInput()", 0,
                     "accept() failed: error %d: out of descriptors, serving at most %zu connections at once", error,
                     limit);
            told = now;
        }
        error = 0;
    }
};

DescriptorShortage& shortage() {
    static DescriptorShortage state;
    return state;
}

enum class Accepted { connection, nothing, no_descriptors };

Accepted HandleInput(ipc_socket& server) {
    platform::Descriptor socket;
    {
        const QuietLog quiet;
        socket = IpcSockAccept(server);
    }
    if (!socket) {
        const int error = errno;
        if (error == EMFILE || error == ENFILE) {
            shortage().note(error);
            return Accepted::no_descriptors;
        }
        if (logind_debug_on()) log_mesg("HandleInput()", 0, "SockAccept failed");
        return Accepted::nothing;
    }
    ConnectionSlot* slot = connections().admit(socket.number());
    if (!slot) {
        if (refusal_may_be_logged())
            log_mesg("HandleInput()", 0, "Too many connections: %zu are served at once", connections().limit());
        return Accepted::nothing;
    }
    logind_debug_log("Daemon: HandleInput(): Spawning incoming call...\n");
    try {
        std::thread(SocketConnector, socket.number(), slot).detach();
        (void)socket.release();  // the thread's now
    } catch (const std::system_error& error) {
        connections().release(*slot);
        log_mesg("HandleInput()", 0, "CreateThread(): error %d", error.code().value());
    }
    return Accepted::connection;
}

std::unique_ptr<ipc_socket>& listener() {
    static std::unique_ptr<ipc_socket> server;
    return server;
}

/// The daemon's messages in the event log need their source registered.
void register_event_source() {
    platform::Library library = quimb_open_quiet("tarvmsg");
    int (*fill)() = nullptr;
    if (!library || !quimb_fun_sym(library, "TarvMsgFillRegistry", fill) || fill() != 0) {
        log_mesg(kArea, kLogWarning, "Registering the event source failed.");
    }
}

/// The daemon itself runs on the first of the machine's processors; what it starts gets them all back.
bool keep_to_first_processor() {
    const platform::Result<uint64_t> machine = platform::allowed_processors();
    if (!machine) {
        log_mesg(kArea, 0, "GetProcessAffinityMask: error %d, ", machine.error().number);
        return false;
    }
    logind_set_machine_processors(*machine);
    if (*machine == 1 || *machine == 0) return true;
    const uint64_t first = *machine & (~*machine + 1);
    if (const platform::Status kept = platform::allow_processors_everywhere(first); !kept) {
        log_mesg(kArea, 0, "SetProcessAffinityMask: error %d, ", kept.error().number);
        return false;
    }
    return true;
}

bool TarvLogindInit(std::span<const std::string> arguments) {
    Daemon& daemon = logind_daemon();
    register_event_source();
    if (!keep_to_first_processor()) return false;
    for (const char* name : kRemovedVariables) platform::unset_variable(name);

    std::vector<std::string> words(arguments.begin(), arguments.end());
    std::vector<char*> vector;
    for (std::string& word : words) vector.push_back(word.data());
    if (vector.empty() || parse_options(vector, daemon.options) < 0) {
        svc_message_box("Bad arguments used for service %s. Please check the eventviewer for more information.",
                        daemon.program_name.c_str());
        log_usage(daemon.program_name);
        return false;
    }
    TarvLogindDebug(daemon.options.debug != 0, daemon.program_name, kDaemonDisplayName);
    ldres_register_table(daemon_resources);
    ldres_load_defaults();

    std::string root = get_qrv_dir();
    if (!root.empty() && root.back() == '/') root.pop_back();
    const std::string library = root + "/shlib/pindro" + std::string(platform::kLibrarySuffix);
    std::optional<LoginConfiguration> configuration = load_login_configuration(library);
    if (!configuration || !configuration->get || !configuration->set) {
        svc_message_box("Failed to load the login service configuration '%s'", library.c_str());
        return false;
    }
    daemon.configuration = *configuration;
    daemon.configuration.get(kDaemonRegistryName, &daemon.parameters);
    if (!CreateTarvWinStation(daemon.parameters.NonInteractiveDesktopSize)) return false;
    if (!enable_protocols(daemon)) return false;

    if (logind_list_names(ProtocolFlag::active).empty()) {
        logind_debug_log("Daemon: Exiting daemon, no protocols are available and/or enabled by user\n");
        log_mesg(kArea, 0, "No protocols are available and/or enabled for daemon, exiting...\n");
        return false;
    }
    const char* service = only_service_requests() ? "TarvASM" : "TarvLogin";
    int port = choose_port(daemon);

    if (logind_has_flag(LoginProtocolId::named_pipes, ProtocolFlag::active)) {
        const int error = daemon.hooks.start_pipe_listener ? daemon.hooks.start_pipe_listener() : ENOSYS;
        if (error != 0) {
            log_mesg(kArea, 0, "CreateThread for NP listener: error %d", error);
            svc_message_box("Failed to create Named Pipe for Unified Logon for service: %s", kDaemonServiceName);
            return false;
        }
    }
    if (!only_service_requests()) daemon.configuration.set(kDaemonRegistryName, &daemon.parameters);
    publish(daemon, port);

    // The connections served at once are counted from the descriptors the daemon has at its start, before anyone
    // can reach it: a limit lowered once it listens is met by the shrinking of a failed accept.
    (void)connections();
    const std::optional<uint32_t> address = listening_address();
    platform::Descriptor socket =
        address ? sock_server_listen_at(service, port, *address, reuse_socket != 0) : platform::Descriptor();
    if (!socket) {
        log_mesg(kArea, 0, "Failed to start TCP listener at port %d", port);
        svc_message_box("Failed to start TCP listener at port %d", port);
        return false;
    }
    listener() = std::make_unique<ipc_socket>();
    listener()->socket = std::move(socket);
    return true;
}

/// Accepts each connection as it comes, until the descriptors run out: then accepting pauses a moment, so that the
/// connections that were shut down give theirs back.
void accept_connections(ipc_socket& server) {
    sock_server_register(server, [&server] {
        if (HandleInput(server) != Accepted::no_descriptors) {
            accept_connections(server);
            return;
        }
        sock_server_unregister(server, kSockRead);
        al_timer_create(0, static_cast<int32_t>(kAcceptPause.count()), TimerType::alarm_timer,
                        [&server](const al_timer&) {
                            shortage().tell();
                            accept_connections(server);
                        });
    });
}

/// After the listener's wait failed the service goes on without it until it is stopped.
void wait_for_stop() {
    while (!platform::stop_requested()) {
        const platform::Event* stop = platform::stop_event();
        if (!stop) return;
        platform::Watch watch{stop->descriptor()};
        (void)platform::wait_for_any({&watch, 1}, std::nullopt);
    }
}

/// The listener, on the main thread until the service stops.
void StartDaemon() {
    Daemon& daemon = logind_daemon();
    ipc_socket& server = *listener();
    int64_t timeout = kWaitForever;
    if (logind_has_flag(LoginProtocolId::service_requests, ProtocolFlag::supported)) {
        timeout = int64_t{std::clamp(daemon.options.refresh, kMinRefresh, kMaxRefresh)} * 1'000'000;
    }
    // As many connections as the descriptors that the daemon may have at its start allow.
    logind_debug_log("Daemon: Serving at most %zu connections at once.\n", connections().limit());
    accept_connections(server);
    while (!platform::stop_requested()) {
        errno = 0;
        const int result = IpcWaitForInput(timeout);
        if (result < 0 && errno != EINTR) {
            const int error = errno;
            logind_debug_log("No more data available (errno %d)\n", error);
            log_mesg("StartDaemon()", 0, "No more data available (errno %d)", error);
            daemon.listener_failed = true;
            break;
        }
        if (result == 0 && !platform::stop_requested() && timeout != kWaitForever) {
            logind_debug_log("Timeout of %ds expired, refreshing ASM data.\n", static_cast<int>(timeout / 1'000'000));
            if (daemon.hooks.refresh_services) daemon.hooks.refresh_services();
        }
    }
    al_timer_destroy_all();
    sock_server_close(std::move(listener()));
    if (daemon.listener_failed) wait_for_stop();
    if (logind_has_flag(LoginProtocolId::service_requests, ProtocolFlag::active)) {
        logind_debug_log("Stop ASM instances...\n");
        if (daemon.hooks.stop_services) daemon.hooks.stop_services();
    }
    logind_debug_log("Stop service: %s...\n\n", kDaemonDisplayName);
}

}  // namespace

void logind_request_read(logind_request& request) {
    if (!request.slot) return;
    connections().request_read(*request.slot);
    log_set_thread_filter({});
}

Daemon& logind_daemon() {
    static Daemon daemon;
    return daemon;
}

std::string valmord_usage(const std::string& program_name) {
    const char* name = program_name.c_str();
    char text[2048];
    if (!kServiceRequestsSupported) {
        std::snprintf(text, sizeof text,
                      "Usage: %s {-start|-stop|-remove} [-vV] [-d] [-di] [-p Portnumber] [-info]\n\n"
                      "Note: when no addional arguments are provided to -start|-stop|-install,\n"
                      "arguments of a previous call will be used (if once provided).\n\n"
                      "   -start : start %s service\n"
                      "    -stop : stop %s service\n"
                      "  -remove : remove %s service\n"
                      "       -p : override default TCP/IP listening port\n"
                      "       -d : debug info for daemon '%s'\n"
                      "      -di : set -d option on strovi program\n"
                      "    -info : tells which protocols are available for daemon '%s'\n"
                      "       -v : displays version information\n",
                      name, name, name, name, name, name);
    } else {
        std::snprintf(text, sizeof text,
                      "Usage: %s {-start|-stop|-install|-remove} [-vV] [-d] [-p Portnumber] [-info]"
                      " [-home ProgramHome] [-r <interval>]\n\n"
                      "Note: when no addional arguments are provided to -start|-stop|-install,\n"
                      "arguments of a previous call will be used (if once provided).\n\n"
                      "   -start : start %s service\n"
                      "    -stop : stop %s service\n"
                      " -install : install %s service\n"
                      "  -remove : remove %s service\n"
                      "       -p : override default TCP/IP listening port\n"
                      "       -d : debug info for daemon '%s'\n"
                      "    -info : tells which protocols are available for daemon '%s'\n"
                      "    -home : set program home directory. Mandatory argument!\n"
                      "       -r : set refresh timer for checking running instances. Default refresh time is %ds "
                      "(allowed range: %ds-%ds)\n"
                      "       -v : displays version information\n",
                      name, name, name, name, name, name, name, kDefaultRefresh, kMinRefresh, kMaxRefresh);
    }
    return text;
}

int logind_program_main(std::span<char* const> args) {
    Daemon& daemon = logind_daemon();
    daemon.program_name = args.empty() ? "valmord" : args[0];
    if (const size_t slash = daemon.program_name.rfind('/'); slash != std::string::npos) {
        daemon.program_name.erase(0, slash + 1);
    }
    for (LoginProtocolId id :
         {LoginProtocolId::rexec, LoginProtocolId::sspi, LoginProtocolId::named_pipes, LoginProtocolId::login}) {
        logind_set_flag(id, ProtocolFlag::supported, true);
    }
    if (kServiceRequestsSupported) logind_set_flag(LoginProtocolId::service_requests, ProtocolFlag::supported, true);

    // libcurl's memory comes from a pool of the daemon's own, of 5120-byte blocks.
    commcurl_init_reserved(mal_reserve_id(0, kCurlBlockSize, curl_color_name, "curl"));
    logind_read_client_logging();
    const ServiceProgram program{
        .name = kDaemonServiceName,
        .display_name = kDaemonDisplayName,
        // One per machine, which takes its keys, its configuration library and its log from where it is installed.
        .scope = ServiceScope::system_wide_with_directory,
        .verbs = kAllVerbsButInstall,
        .init = TarvLogindInit,
        .run = StartDaemon,
    };
    const int code = SvcMainEx2(program, args, logind_check_arguments);
    commcurl_shutdown(nullptr);
    return code;
}

}  // namespace tarv
