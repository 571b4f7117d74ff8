// The boot program of a remote start: reads the start's arguments from the socket on its standard streams, prepares
// the user's environment, answers "strovi oke" and starts the server program on that socket, and ends.
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "env/files/directories.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/system/version.h"
#include "env/users/user_record.h"
#include "env/users/users.h"
#include "ipc/connection.h"
#include "ipc/server_table.h"
#include "platform/descriptor.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/system.h"
#include "programs/strovi/start_arguments.h"
#include "util/short_options.h"
#include "util/strings.h"

using namespace tarv;
using namespace tarv::strovi;

namespace {

constexpr size_t kMaxUserName = 8;
constexpr size_t kVerboseRoom = 255;
constexpr uint32_t kLogPermissions = 0640;
constexpr uint32_t kConnectionFlags = kIpcServer | kIpcSocket | kIpcRemote;

struct Boot {
    bool verbose = false;
    bool single_sign_on = false;
    std::optional<std::string> application_user;
    std::optional<platform::Descriptor> verbose_log;
    al_stream* input = nullptr;
    al_stream* output = nullptr;
};

Boot& boot() {
    static Boot state;
    return state;
}

[[gnu::format(printf, 1, 2)]] void verbose(const char* format, ...) {
    Boot& state = boot();
    if (!state.verbose) return;
    if (!state.verbose_log) {
        std::string root = replace_all(get_qrv_dir(), "\\", "/");
        if (root.ends_with('/')) root.pop_back();
        platform::Result<platform::Descriptor> file = platform::open_file(
            root + "/log/strovi.log",
            {.access = platform::Access::kWrite, .create = true, .append = true, .permissions = kLogPermissions});
        if (!file) {
            state.verbose = false;
            return;
        }
        state.verbose_log = std::move(*file);
    }
    char line[kVerboseRoom + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    (void)platform::write_all(state.verbose_log->number(), line);
}

[[gnu::format(printf, 1, 2)]] int reply_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string message = vformatted(format, arguments);
    va_end(arguments);
    verbose("%s\n", message.c_str());
    log_mesg("user", 0, "%s", message.c_str());
    if (boot().output) {
        sputstring(*boot().output, message);
        sflush(*boot().output);
    }
    return 1;
}

void print_usage(std::FILE* stream) {
    std::fputs("strovi [-VvUuds] [-a applicationuser]\n\n", stream);
    std::fputs(
        "Options:\n    -a:  The application user ('tarv user'). This sets the\n         application user regardless of "
        "the names that are sent\n         over the stdin socket. This can be overridden using\n         the vekta "
        "arguments -set USER=<user> as usual\n    -s:  Indicate SSO context. SUID and inherit_logon are ignored\n    "
        "-d:  set debug (as if 'debug' were sent over the stdin socket)\n",
        stream);
}

/// Nothing when the client sent what cannot be served; the reply has then been written.
std::optional<std::vector<std::string>> read_vector(al_stream& input) {
    strovi::StartArguments read = strovi::read_start_arguments(input);
    if (read.debug) boot().verbose = true;
    if (!read.refusal.empty()) reply_error("%s", read.refusal.c_str());
    if (read.entries.empty()) return std::nullopt;
    const std::vector<std::string>& entries = read.entries;
    verbose("arguments: %zu\n", entries.size());
    for (size_t index = 0; index < entries.size(); ++index)
        verbose("_argv[%zu]: '%s'\n", index, entries[index].c_str());
    const std::optional<std::string> user = process_variable("USER"), qrv_user = process_variable("QRV_USER");
    verbose("\nCurrent OS user  : %s\n", al_os_user_name().c_str());
    verbose("USER env.var.    : %s\n", user ? user->c_str() : "<not set>");
    verbose("QRV_USER env.var.: %s\n", qrv_user ? qrv_user->c_str() : "<not set>");
    verbose("\n");
    return std::move(read.entries);
}

std::string user_name_of(const std::vector<std::string>& entries) {
    if (boot().application_user) {
        verbose("Application user specified: '%s'\n", boot().application_user->c_str());
        return {};
    }
    if (boot().single_sign_on) {
        verbose("user_name: copying user_name from _argv[4] '%s' (sso_context)\n", entries[kProductUser].c_str());
        return entries[kProductUser];
    }
    const std::string& name = entries[kInheritLogon].starts_with('1') ? entries[kOsUser] : entries[kProductUser];
    verbose("user_name: copying user_name from _argv[4] (in case of inherit_logon: from _argv[5]): '%s'\n",
            name.c_str());
    return name;
}

int serve(al_stream& input) {
    std::optional<std::vector<std::string>> received = read_vector(input);
    if (!received) return 1;
    const std::vector<std::string>& entries = *received;

    if (process_variable("USER").value_or("").size() > 0) al_setenv("USER", "");
    if (process_variable("QRV_USER").value_or("").size() > 0) al_setenv("QRV_USER", "");
    al_setenv("QRV_USER_AS_FOUND_BY_SSO", boot().application_user.value_or(""));
    verbose("USER and QRV_USER variables have been cleared.\n");
    verbose("Set QRV_USER_AS_FOUND_BY_SSO variable to '%s'.\n", boot().application_user.value_or("").c_str());

    log_set_progname(platform::program_path(), 1, false);
    al_display_alloc_symbols();
    const std::string user = user_name_of(entries);
    if (entries[kSetUser].starts_with('1') && !boot().single_sign_on) {
        return reply_error("setuid not supported for Windows NT");
    }
    setSystemVars(entries[kRoot] + "/shlib", PathPlace::kFirst);
    al_setenv("STROVI_USER", user);
    verbose("Setting environment variable: %s\n", ("STROVI_USER=" + user).c_str());
    user_record().name = user.substr(0, kMaxUserName);

    const std::optional<ipc_server_info> server = ipc_read_server_info(entries[kServerName], ServerPlacement::any);
    if (!server) return reply_error("Can't get server info for %s\n", entries[kServerName].c_str());
    // The server reads its flag word from this entry: only a decimal number goes on, and in its plain form.
    const std::optional<std::string> protocol = strovi::protocol_of(entries[kProtocol]);
    if (!protocol) return reply_error("strovi: invalid protocol number '%s'", entries[kProtocol].c_str());
    if (!platform::file_exists(server->path)) {
        return reply_error("remote %s path '%s' not executable", entries[kServerName].c_str(), server->path.c_str());
    }
    // The server inherits the socket under a number of its own; its standard streams stay off the connection.
    platform::Result<platform::Descriptor> socket = platform::duplicate(platform::kStandardInput);
    if (!socket || !platform::set_inheritable(socket->number(), true)) {
        return reply_error("CreateProcess '%s' failed (error = %d)\n", server->path.c_str(),
                           socket ? errno : socket.error().number);
    }
    const std::string handle = std::to_string(socket->number());

    const strovi::ServerCommand server_command =
        strovi::server_command(entries, server->path, *protocol, handle, boot().single_sign_on,
                               process_variable("USE_IPC_INFO_PATH").has_value());
    const std::vector<std::string>& command_entries = server_command.entries;
    if (server_command.line.size() > strovi::kMaxCommandLine) {
        return reply_error("strovi: the command line of %zu characters is too long", server_command.line.size());
    }
    verbose("About to run %s", server->path.c_str());
    for (const std::string& entry : command_entries) verbose(" %s", entry.c_str());
    verbose("\n");

    std::string first = replace_all(command_entries[0], " ", "+");
    al_setenv("PROCESS_SET_INFO", first);

    sputstring(*boot().output, "strovi oke");
    sflush(*boot().output);

    platform::Command command;
    command.program = server->path;
    command.name = first;
    command.arguments.assign(command_entries.begin() + 1, command_entries.end());
    command.input = platform::Command::kNowhere;
    command.output = platform::Command::kNowhere;
    command.inherited = {socket->number()};
    // The server takes this process's place, so that whoever started the boot program holds the server.
    const platform::Status replaced = platform::execute_in_place(command);
    return reply_error("CreateProcess '%s' failed (error = %d)\n", server->path.c_str(), replaced.error().number);
}

}  // namespace

int main(int argc, char** argv) {
    ShortOptions options{.arguments = {argv, static_cast<size_t>(argc)}, .letters = "vVduUa:s", .usage = print_usage};
    for (int letter; (letter = al_getopt(options)) != kEndOfOptions;) {
        switch (letter) {
            case 'u':
            case 'U': print_usage(stderr); return 0;
            case 'v':
            case 'V': print_version(); return 0;
            case 'a': boot().application_user = std::string(options.value); break;
            case 'd': boot().verbose = true; break;
            case 's': boot().single_sign_on = true; break;
            default: verbose("strovi: Unsupported option encountered\n"); break;
        }
    }
    // The login daemon hands a client's connection over on the standard streams; without it there is nobody to ask
    // for the start's arguments, nor to tell why nothing was started.
    if (const platform::Result<platform::FileStatus> input = platform::file_status(platform::kStandardInput);
        !input || !input->is_socket()) {
        std::fprintf(stderr,
                     "%s: standard input is not a client's connection. The login daemon valmord starts this program "
                     "for a remote start, with the client's socket on its standard input and output.\n",
                     argv[0]);
        return 1;
    }
    platform::Result<platform::Descriptor> null =
        platform::open_file("/dev/null", {.access = platform::Access::kWrite});
    if (null) (void)platform::redirect(platform::kStandardError, null->number());

    // Never closed: the server that is started goes on with the socket, and closing a socket connection shuts it
    // down for every process that holds it.
    static StreamPair* const kept =
        new StreamPair(ipc_fd_connection(kConnectionFlags, platform::Descriptor(platform::kStandardInput),
                                         platform::Descriptor(platform::kStandardOutput)));
    StreamPair& streams = *kept;
    ipc_ignore_loss(*streams.input, true);
    boot().input = streams.input.get();
    boot().output = streams.output.get();
    return serve(*streams.input);
}
