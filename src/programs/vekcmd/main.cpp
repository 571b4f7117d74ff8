// vekcmd sends one command to a running runtime or driver, and shows what that answers.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/streams/stream.h"
#include "env/system/version.h"
#include "env/users/users.h"
#include "ipc/control_command.h"
#include "ipc/message_pipe.h"
#include "platform/account.h"
#include "platform/stop_signals.h"
#include "util/short_options.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr int kExitOnSignal = 2;

struct Request {
    ControlCommand command;
    int32_t pid = 0;
    bool prints_file_name = false;
    bool prints_file = false;
    bool wants_status = false;
};

void print_usage(std::FILE* stream, const char* name) {
    std::fprintf(stream,
                 "Usage: %s [options] <vekta_pid>\n\n"
                 "-v \t\t: Print version\n"
                 "-p\t\t: Show process list\n"
                 "-m\t\t: Show memory usage\n"
                 "-d <dbglvl>\t: Set DEBUG_LEVEL to (octal) <dbglvl>\n"
                 "-k <pid>\t: Kill vekta process id <pid>\n"
                 "-e\t\t: Kill all vekta processes\n"
                 "-M \"message\"\t: Send \"message\" to vekta\n\n"
                 "-s\t\t: Show entire contents of logfile (if accessable)\n"
                 "-l\t\t: Print logfile name of vekta (for later examination)\n"
                 "-T \"cmdstr\"\t: Modify QDM_DEBUG or TT_SQL_TRACE (vekta) and DBSLOG,\n"
                 "\t\t  TT_SQL_TRACE, {DBMS}PROF or {DBMS}STAT (drivers) tracing\n"
                 "\t\t  variables.\n"
                 "\t\t  \"cmdstr\" may contain multiple commands of the form:\n"
                 "\t\t\t<trace variable>=<value>: set variable to value\n"
                 "\t\t\t<trace variable>+<value>: add bits to variable\n"
                 "\t\t\t<trace variable>-<value>: remove bits from variable\n"
                 "-C\t\t: Send command to combo-driver attached to vekta\n\n"
                 "Examples:\n\n"
                 "Print the vekta internal process list:\n%s -p <vekta_pid>\n\n"
                 "Print memory usage to file and show file being used:\n%s -m -l <vekta_pid>\n\n"
                 "Set DEBUG_LEVEL to 02000:\n%s -d 02000 <vekta_pid>\n\n"
                 "Kill a vekta process with pid <pid>:\n%s -k <pid> <vekta_pid>\n\n"
                 "Set TT_SQL_TRACE to log interface calls:\n%s -T \"TT_SQL_TRACE+02000\" <vekta_pid>\n\n"
                 "Unix-specific options (-W, -w and -u) are silently ignored.\n",
                 name, name, name, name, name, name);
}

/// Nothing for a line that does not name both a command and a process.
std::optional<Request> parse_request(std::span<char* const> args) {
    Request request;
    ShortOptions options{.arguments = args,
                         .letters = "CvVpmw:W:sd:lk:eM:u:T:",
                         .usage = [&](std::FILE* stream) { print_usage(stream, args[0]); },
                         .value = {}};
    const auto choose = [&](RuntimeCommand number, std::string_view text = {}) {
        request.command.number = number;
        request.command.text = text;
    };
    bool for_combo_driver = false;
    for (int letter; (letter = al_getopt(options)) != kEndOfOptions;) {
        switch (letter) {
            case 'v':
            case 'V': print_version(); std::exit(EXIT_SUCCESS);
            case 'p': choose(kListProcesses); break;
            case 'm': choose(kReportMemory); break;
            case 'd': choose(kSetDebugLevel, options.value); break;
            case 'k': choose(kKillProcess, options.value); break;
            case 'e': choose(kKillAllProcesses); break;
            case 'M': choose(kShowMessage, options.value); break;
            case 'T': choose(kUpdateResources, options.value); break;
            case 'C': for_combo_driver = true; break;
            case 'l': request.prints_file_name = true; break;
            case 's': request.prints_file = true; break;
            case 'w': request.wants_status = parse_integer<int32_t>(options.value) > 0; break;
            case 'W':
            case 'u': break;
            default: return std::nullopt;
        }
    }
    const auto pid = options.index < args.size() ? parse_integer<int32_t>(args[options.index]) : std::nullopt;
    if (request.command.number == 0 || !pid) return std::nullopt;
    if (for_combo_driver) request.command.number |= ControlCommand::kForComboDriver;
    request.pid = request.command.status = *pid;
    return request;
}

/// Shows the output, and returns the record that ends it.
std::optional<ControlCommand> read_answer(msgpipe_record& pipe, int32_t pid) {
    errno = 0;
    while (const std::optional<PipeMessage> message = RcvTarvMsgFromPipe(pipe)) {
        if (message->type == PipeMessageType::command) return ControlCommand::from_record(message->data);
        if (message->type == PipeMessageType::output) std::fputs(message->data.c_str(), stderr);
    }
    const int error = errno != 0 ? errno : EPIPE;
    std::fprintf(stderr, "Failed to read from pipe from pid %d. The error number is %d (%s).\n", pid, error,
                 std::strerror(error));
    return std::nullopt;
}

void print_file(const std::string& path) {
    const StreamPtr file = sopen_path(path, "rt");
    for (std::string line; file && sgets(line, *file);) std::printf("%s\n", line.c_str());
}

int exit_status(const Request& request, const ControlCommand& answer) {
    const bool taken = answer.status == ControlCommand::kTaken;
    const bool has_file = taken && !answer.text.empty();
    if (request.prints_file_name && has_file) std::printf("%s\n", answer.text.c_str());
    if (request.prints_file && has_file) print_file(answer.text);
    const bool failed = request.prints_file ? !has_file : request.wants_status && !taken;
    return failed ? EXIT_FAILURE : EXIT_SUCCESS;
}

int run(Request request) {
    request.command.set_sender(platform::current_user_id());
    std::optional<msgpipe_record> pipe = OpenTarvMsgPipe(request.pid);
    if (!pipe || SendTarvMsgToPipe(*pipe, PipeMessageType::command, request.command.to_record()) < 0) {
        std::fprintf(stderr, "Failed to send message to pid %d.\n", request.pid);
        return EXIT_FAILURE;
    }
    // Without an answer the request stands, whose status is the runtime's pid: as if that had failed.
    return exit_status(request, read_answer(*pipe, request.pid).value_or(request.command));
}

}  // namespace
}  // namespace tarv

int main(int argc, char** argv) {
    using namespace tarv;
    log_start_tool(argv[0], kLogFile | kLogStderr);
    al_display_alloc_symbols();
    const std::optional<Request> request = parse_request({argv, static_cast<size_t>(argc)});
    if (!request) {
        print_usage(stderr, argv[0]);
        return EXIT_FAILURE;
    }
    if (al_init_user(kUserAnyAccount | kUserReadDataLanguages) != kUserOk) {
        std::fputs("Error in init_user\n", stderr);
        return EXIT_FAILURE;
    }
    platform::exit_on_stop_signals(kExitOnSignal);
    return run(*request);
}
