// run.prog and run.tarv.prog: operating-system programs and runtime programs, started by a shell server here or on
// the host that the program name names.
#include <vector>

#include "builtins/archive/package_archive.h"
#include "builtins/process/common.h"
#include "builtins/process/families.h"
#include "builtins/process/shell_links.h"
#include "env/files/compression.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/system/startup.h"
#include "ipc/server_table.h"
#include "util/words.h"
#include "vm/process/process.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxProgram = 2046;
constexpr size_t kMaxArguments = 8191;
constexpr size_t kMaxFileName = 1023;
constexpr size_t kMaxHost = 127;
constexpr size_t kMaxInProcessWords = 62;
constexpr int32_t kRunTarvOwn = 0x40;  // run.tarv.prog of ntvekta: the runtime's own server entry

enum RunMode : int32_t { kNoWait = 0, kWait = 1, kAsynchronous = 2, kInProcess = 4 };

const char* builtin_name(bool run_tarv) {
    return run_tarv ? "run.tarv.prog" : "run.prog";
}

std::string runtime_program(std::string name) {
    if (name == "vekta") return "ntvekta";
    if (name == "explode") return "zuv_explode";
    return name;
}

/// compress and tolkpack run in this process, on the words of the argument line.
int32_t run_in_process(const std::string& program, const std::string& arguments) {
    std::vector<std::string> words{program};
    for (std::string_view word : al_split_words(arguments, " \t", " \t", kSplitDropEmpty)) words.emplace_back(word);
    if (words.size() - 1 > kMaxInProcessWords) return -1;
    std::vector<char*> vector;
    for (std::string& word : words) vector.push_back(word.data());
    vector.push_back(nullptr);
    if (program == "tolkpack") return tolk_main(static_cast<int>(words.size()), vector.data());
    const std::optional<CompressJob> job = compress_parse_flags({vector.data(), words.size()});
    if (!job) return 1;
    return process_compress_filelist(*job);
}

BuiltinResult sh_fun(BuiltinCall& call, bool run_tarv) {
    mir_process& caller = call.process();
    ShellWait& wait = caller.extension<ShellWait>();
    if (call.is_reentry()) {
        if (wait.link) return sleep_and_repeat(call);
        profile_wait_ends(caller, ProfileWaitKind::kRunProgram, builtin_name(run_tarv), builtin_name(run_tarv),
                          builtin_name(run_tarv));
        return call.return_long(wait.exit_status);
    }

    std::string program = call.stripped_arg(0);
    const std::string arguments = call.stripped_arg(1);
    int32_t mode = call.long_arg(2);
    ShellRequest request;
    for (size_t extra = 0; extra < request.extras.size(); ++extra) {
        const int index = static_cast<int>(extra) + 3;
        if (call.has_arg(index)) request.extras[extra] = call.stripped_arg(index);
        if (request.extras[extra].size() > kMaxFileName) return call.return_long(-1);
    }
    // Cut, a name or a line would start another program than the one asked for.
    if (program.size() > kMaxProgram || arguments.size() > kMaxArguments) {
        log_mesg("sh_fun", 0, "%s: the program name or its arguments are too long", builtin_name(run_tarv));
        return call.return_long(-1);
    }

    if (run_tarv) {
        program = runtime_program(program);
        if (program == "ntvekta") {
            const std::optional<std::string> server = al_getenv_nonempty("DS_AS");
            const std::optional<std::string> entry = server               ? server
                                                     : mode & kRunTarvOwn ? std::optional(al_get_program_name())
                                                                          : std::nullopt;
            if (entry) {
                if (const std::optional<ipc_server_info> found = ipc_read_server_info(*entry, ServerPlacement::any)) {
                    program = found->path;
                    run_tarv = false;
                }
            }
        }
    }
    mode &= ~kRunTarvOwn;
    if (mode == kInProcess && (program == "compress" || program == "tolkpack")) {
        return call.return_long(run_in_process(program, arguments));
    }

    std::string host;
    if (const size_t bang = program.find('!'); bang != std::string::npos) {
        host = program.substr(program.starts_with(':') ? 1 : 0, bang - (program.starts_with(':') ? 1 : 0));
        program = program.substr(bang + 1);
        if (host.size() > kMaxHost) {
            log_mesg("sh_fun", 0, "%s: the host name '%s' is too long", builtin_name(run_tarv), host.c_str());
            return call.return_long(-1);
        }
    }
    ShellLinks& links = ShellLinks::instance();
    ShellLink& link = links.link(host);

    std::optional<int32_t> entry;
    if (mode == kAsynchronous) {
        entry = links.take_event_entry(caller.pid, link);
        if (!entry) return call.return_long(-1);
    }
    request.program = run_tarv ? ":" + program : program;
    request.arguments = arguments;
    request.process = entry ? -*entry : caller.pid;
    request.mode = mode;
    const bool waits = mode != kNoWait && mode != kAsynchronous;
    if (waits) wait.wait_on(&link);
    if ((!link.connected && links.connect(link) < 0) || links.request(link, request) < 0) {
        if (entry) links.free_event_entry(*entry);
        wait.wait_on(nullptr);
        return call.return_long(-1);
    }
    if (mode == kNoWait) return call.return_long(0);
    if (mode == kAsynchronous) return call.return_long(links.sequence_of(*entry));
    // The exit status may have come with the answer.
    if (!wait.link) return call.return_long(wait.exit_status);
    caller.end_slice();
    profile_wait_begins(caller, ProfileWaitKind::kRunProgram);
    return sleep_and_repeat(call);
}

BuiltinResult run_prog(BuiltinCall& call) {
    return sh_fun(call, false);
}

BuiltinResult run_tarv_prog(BuiltinCall& call) {
    return sh_fun(call, true);
}

constexpr builtin_entry kProgramStartBuiltins[] = {
    {"run.prog", run_prog, "long (const string program(), const string arguments(), long mode, ...)",
     "run.prog(program, arguments, mode [, input, output, errors]) has the shell server start an operating-system "
     "program, on the host that a name host!program names or else here, with the words of the argument line and the "
     "files of its standard streams (empty: none). Mode 0 returns 0 once it started, mode 2 a sequence number, which "
     "the event of kind 19 at its end carries with its exit code, and any other mode waits and returns the exit code "
     "(255 as -1); mode 4 runs compress or tolkpack in this process. -1 when it could not be started."},
    {"run.tarv.prog", run_tarv_prog, "long (const string program(), const string arguments(), long mode, ...)",
     "run.tarv.prog(program, arguments, mode [, input, output, errors]) starts a program of the environment's bin "
     "directory as run.prog starts an operating-system program (vekta is ntvekta, explode zuv_explode); ntvekta "
     "becomes "
     "the server entry that DS_AS names, or with mode bit 0x40 the runtime's own. -1 when it could not be started."},
};

}  // namespace

BuiltinFamily program_start_builtins() {
    return {"program start", kProgramStartBuiltins};
}

}  // namespace tarv::builtins
