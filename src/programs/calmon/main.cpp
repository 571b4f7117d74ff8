// The shell server: starts commands and runtime programs for its client, the runtime's run.prog, and tells it when
// the blocking ones end.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "env/files/class_path.h"
#include "env/files/directories.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/options.h"
#include "env/settings/variables.h"
#include "env/system/startup.h"
#include "env/system/version.h"
#include "env/users/users.h"
#include "ipc/connection.h"
#include "ipc/server_start.h"
#include "ipc/wait.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"
#include "programs/calmon/shell_server.h"
#include "util/strings.h"

using namespace tarv;

namespace {

constexpr uint32_t kLogFlags = 1;
constexpr uint32_t kUserFlags = kUserAnyAccount | kUserReadDataLanguages;
constexpr uint32_t kLogPermissions = 0640;

/// The verbose log, made at its first line. Once it cannot be made, nothing more is written.
class VerboseLog {
public:
    void write(const std::string& line) {
        if (failed_) return;
        if (!file_) {
            const std::string path =
                formatted("%s/sh%d.log", al_get_qrv_tmp().value_or(".").c_str(), platform::process_id());
            platform::Result<platform::Descriptor> made = platform::open_file(
                path,
                {.access = platform::Access::kWrite, .create = true, .truncate = true, .permissions = kLogPermissions});
            if (!made) {
                failed_ = true;
                return;
            }
            file_ = std::move(*made);
        }
        (void)platform::write_all(file_->number(), line);
    }
    void close() { file_.reset(); }

private:
    std::optional<platform::Descriptor> file_;
    bool failed_ = false;
};

VerboseLog& verbose_log() {
    static VerboseLog log;
    return log;
}

void print_usage(std::FILE* to) {
    std::fprintf(to, "Usage: %s [-uUvV]\n", al_get_program_name().c_str());
    std::fputs("\t-uU             : show program usage\n", to);
    std::fputs("\t-vV             : show program version\n", to);
    std::fputs("\t-debug=1        : debug calmon\n", to);
    std::fputs("\t-set=<name>     : set environment variable", to);
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<char* const> args(argv, static_cast<size_t>(argc));
    log_set_progname(platform::program_path(), kLogFlags);
    al_display_alloc_symbols();
    al_init_user(kUserFlags);

    bool verbose = false;
    const auto usage_on_stderr = [] { print_usage(stderr); };
    const Option options[] = {
        {"v", Action{print_version, true}}, {"V", Action{print_version, true}},         {"u", Action{usage_on_stderr}},
        {"U", Action{usage_on_stderr}},     {"debug", Action{[&] { verbose = true; }}},
    };
    // The parser's reason goes to standard error too: whoever typed the command line reads no log.
    const uint32_t logged = log_set_flags(0);
    log_set_flags(logged | kLogStderr);
    const int parsed = al_parse_args(ipc_skip_args(args), options, print_usage);
    log_set_flags(logged);
    if (parsed < 0) {
        log_mesg("ulmar", 0, "Bad argument\n");
        return 1;
    }
    const std::string& name = al_get_program_name();
    if ((!name.empty() && (name[0] == 'd' || name[0] == 'D')) || al_getenv("SH_DEBUG").value_or("").starts_with('1'))
        verbose = true;

    std::optional<calmon::ShellServer> server;
    const auto say = [&](const std::string& line) {
        if (server ? server->verbose_on() : verbose) verbose_log().write(line);
    };
    if (verbose) say(formatted("Shell server started in debug mode, progname is '%s'\n", name.c_str()));

    const std::string class_path = PrependJavaFilesToClassPath(formatted("%s/%s", get_qrv_dir().c_str(), "java"));
    if (!class_path.empty()) {
        al_setenv("CLASSPATH", class_path);
        say(formatted("set CLASSPATH to %s\n", class_path.c_str()));
    } else {
        say("failed to build CLASSPATH\n");
    }

    std::optional<StreamPair> client = ipc_server_init(args);
    if (!client) {
        say("init_server() failed, terminate\n");
        return 1;
    }
    if (ipc_connection_of(*client->input)) {
        ipc_set_loss_handler(*client->input, [&](al_stream*) {
            say("Shell server terminated\n");
            log_mesg("calmon", 0, "Shell server terminated");
            std::exit(1);
        });
    }

    server.emplace(*client->input, *client->output, say, [&](int descriptor, bool watch) {
        if (!watch) return ipc_remove_object(descriptor);
        IpcAddObject(descriptor, [&, descriptor] { server->process_ended(descriptor); });
    });
    server->set_verbose(verbose);
    bool running = true;
    const auto serve = [&] {
        if (!server->handle_request()) running = false;
    };
    IpcAddInputStream(*client->input, serve);
    sputstring(*client->output, "calmon ready");
    sflush(*client->output);

    while (running) {
        say("--- waiting for command ---\n");
        if (client->input->unread() > 0) {
            serve();
            continue;
        }
        // A wait with nothing left to wait for, as when the program was started by hand and no client is there.
        if (ipc_wait_to_serve()) continue;
        const int error = errno;
        say(formatted("No more data available (errno %d)\n", error));
        log_mesg("calmon", 0, "No more data available (errno %d)", error);
        break;
    }
    verbose_log().close();
    platform::pause(std::chrono::seconds(1));
    return 0;
}
