// The remote file server: carries out the file requests of one client on this machine, as the account that it was
// started for, and ends with the client.
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "env/files/directories.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/options.h"
#include "env/system/startup.h"
#include "env/system/version.h"
#include "env/users/user_record.h"
#include "env/users/users.h"
#include "ipc/connection.h"
#include "ipc/server_start.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/system.h"
#include "programs/ulmar/file_server.h"
#include "util/strings.h"

using namespace tarv;

namespace {

constexpr uint32_t kLogFlags = 1;
constexpr uint32_t kUserFlags = kUserAnyAccount | kUserReadDataLanguages;
constexpr uint32_t kTracePermissions = 0640;

/// The trace file, opened at its first line in the place of standard error. Once it cannot be opened, nothing is
/// traced.
class TraceFile {
public:
    void write(const std::string& line) {
        if (failed_) return;
        if (!open()) return;
        (void)platform::write_all(platform::kStandardError, line);
    }

private:
    bool open() {
        if (opened_) return true;
        const std::optional<std::string> folder = al_get_qrv_tmp();
        const std::string path = formatted("%s/ulmar.%d", folder.value_or(".").c_str(), platform::process_id());
        platform::Result<platform::Descriptor> file = platform::open_file(
            path,
            {.access = platform::Access::kWrite, .create = true, .append = true, .permissions = kTracePermissions});
        if (!file || !platform::redirect(platform::kStandardError, file->number())) {
            failed_ = true;
            return false;
        }
        opened_ = true;
        return true;
    }

    bool opened_ = false;
    bool failed_ = false;
};

void print_usage(std::FILE* to) {
    std::fprintf(to, "Usage: %s [-vV] [-set VAR=VALUE]\n", al_get_program_name().c_str());
    std::fputs("\t-vV             : show program version\n", to);
    std::fputs("\t-set VAR=VALUE  : set an environment variable\n", to);
    std::fputs("It serves the file requests of the runtime that starts it, over the connection it is given.\n", to);
}

bool traced_by_name() {
    const std::string& name = al_get_program_name();
    return !name.empty() && (name[0] == 'd' || name[0] == 'D');
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<char* const> args(argv, static_cast<size_t>(argc));
    log_set_progname(platform::program_path(), kLogFlags);
    al_display_alloc_symbols();
    al_init_user(kUserFlags);

    const std::span<char* const> own = ipc_skip_args(args);
    const Option options[] = {
        {"v", Action{print_version, true}},
        {"V", Action{print_version, true}},
    };
    // The parser's reason goes to standard error too: whoever typed the command line reads no log.
    const uint32_t logged = log_set_flags(0);
    log_set_flags(logged | kLogStderr);
    const int parsed = al_parse_args(own, options, print_usage);
    log_set_flags(logged);
    if (parsed < 0) {
        log_mesg("ulmar", 0, "Bad argument\n");
        return 1;
    }

    TraceFile trace_file;
    ulmar::TraceSink trace;
    if (traced_by_name()) {
        user_record().debug_level |= kTraceFiles | kTraceOpenedFiles;
        trace = [&trace_file](const std::string& line) { trace_file.write(line); };
        // The words from the options on: the first of `own` is the program's name or the last connection word.
        const std::span<char* const> words = own.empty() ? own : own.subspan(1);
        for (size_t index = 0; index < words.size(); ++index) {
            trace(formatted("Argument %zu: %s\n", index, words[index]));
        }
    }

    std::optional<StreamPair> client = ipc_server_init(args);
    if (!client) return 1;

    ulmar::FileServer server(*client->input, *client->output, trace);
    while (server.serve_request()) {
    }
    return 0;
}
