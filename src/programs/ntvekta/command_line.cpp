/*
 * Reads the runtime's command line in two separate passes. The early pass scans the raw arguments
 * for a few options about logging, tracing and the user, and ignores the rest. The full parse
 * builds a table that ties each option to the flag, variable or action it affects, and the usage
 * text is printed from that same table. Its result holds the program and its arguments and the
 * switches that belong to this start; other options write directly to shared settings, debug flags
 * and trace output, so their effects outlast the parse.
 */
#include "programs/ntvekta/command_line.h"

#include <cstdio>

#include "builtins/http/curl_process.h"
#include "builtins/runtime/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/options.h"
#include "env/settings/resources.h"
#include "env/settings/variables.h"
#include "env/system/version.h"
#include "memory/report.h"
#include "sql/base/library_check.h"
#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/messages.h"
#include "vm/settings.h"
#include "vm/trace_lines.h"
#include "vm/values/access.h"

namespace tarv {
namespace {

// The number of leading arguments that a remote start puts before the real command line.
constexpr size_t kConnectionArguments = 4;
constexpr int32_t kOverSocket = 0x20;
constexpr int32_t kOverPipe = 0x40;

// The union of the four reports, so -dbgmem equals -dbgmemtot, -dbgmemblk, -dbgmemfree and
// -dbgmemused together.
constexpr uint32_t kReportEverything = kReportTotals | kReportFreeLists | kReportUsedLists | kReportRanges;

// Pairs what the parser needs with what the usage prints. An option without a description still
// works.
struct DescribedOption {
    Option option;
    const char* description = nullptr;  // none: the usage does not mention it
    const char* argument = "";
    const char* gap = "\t";  // between the option and the colon
};

// Only describes the change: it names the word and the bits, and nothing is set while the table is
// being built.
SetBits debug(uint32_t bits) {
    return {&debug_flags(), bits};
}

SetBits log_flag(uint32_t bit) {
    return {&trace_output().flags, bit};
}

// Holds the flag by reference, so the flag must outlive the table entry.
Action switch_on(bool& flag) {
    return {[&flag] { flag = true; }};
}

/// The version block, and the check of shared libraries when the environment asks for it.
void print_version_and_check() {
    print_version();
    quimb_smoke_test_if_asked();
}

// Printing comes last, so that it shows both the role's resources and the defaults.
void print_resources() {
    read_role_resources();
    ldres_load_defaults();
    ldres_print_resources();
}

// Several entries point into `line`, which must therefore stay where it is until parsing is over.
// The entry for -qrv does nothing, since apply_early_options has the effect; it is there so that
// the parser accepts the option together with its value.
std::vector<DescribedOption> options_for(CommandLine& line) {
    const auto memory = [&](uint32_t bits) { return SetBits{&line.memory_report, bits}; };
    return {
        {{"v", Action{print_version_and_check, true}}, "print version"},
        {{"V", Action{print_version_and_check, true}}, "print version"},
        {{"r", Action{print_resources, true}}, "print resources"},
        {{"deftext", Action{mr_print_defaults, true}}, "print default message texts"},
        {{"ka", log_flag(kDisplayKa)}, "connect to the display server ka"},
        {{"kx", log_flag(kDisplayKx)}, "connect to the display server kx"},
        {{"mdebug", log_flag(kTraceDisplay)}, "debug display server messages"},
        {{"server", switch_on(line.server)}, "run as a server without UI", "", "         "},
        {{"delay", &line.delay}, "wait before starting", " SECONDS"},
        {{"dbgdata", debug(dbg::kData)}, "debug data input"},
        {{"dbgdal", switch_on(settings().trace_dal)}, "debug the data access layer"},
        {{"dbgobj", debug(dbg::kObjects)}, "debug objects"},
        {{"dbgref", debug(dbg::kReferences)}, "debug reference paths"},
        {{"dbgfun", debug(dbg::kFunctions)}, "debug built-in functions (with -dbgcpu)"},
        {{"dbgsym", debug(dbg::kSymbols)}},
        {{"dbgsrv", debug(dbg::kServers)}, "debug database servers"},
        {{"dbglck", debug(dbg::kLocks)}, "debug locking"},
        {{"dbgmulact", debug(dbg::kProcessActions)}, "debug process actions"},
        {{"dbgrefer", debug(dbg::kReferenceChecks)}, "debug reference checks"},
        {{"dbgqdmact", debug(dbg::kDatabaseActions)}, "debug database actions"},
        {{"dbgfdev", debug(dbg::kFileDevices)}, "debug file access"},
        {{"dbgfile", debug(dbg::kFiles)}, "debug opened files"},
        {{"dbggraphs", debug(dbg::kGraphs)}},
        {{"dbgjvmi", debug(dbg::kJava)}, "debug the Java interface"},
        {{"dbglts", debug(dbg::kLts)}},
        {{"dbgltstime", switch_on(settings().time_session_starts)}},
        {{"dbgres", debug(dbg::kResources)}, "debug resources"},
        {{"dbgenums", debug(dbg::kEnums)}, "debug enumerations"},
        {{"dbginstr", debug(dbg::kInstructions)}, "debug instructions (with -dbgcpu)"},
        {{"dbgcpu", debug(dbg::kCheckedLoop)}, "use the checked interpreter"},
        {{"dbgsrdduse", debug(dbg::kObjectLoads)}, "debug the use of shared objects"},
        {{"dbggpvar", debug(dbg::kGetPutVar)}, "debug get.var and put.var"},
        {{"dbgsched", debug(dbg::kScheduler)}, "debug scheduler"},
        {{"dbgpty", debug(dbg::kPty)}, "debug pseudo-terminals"},
        {{"dbgsock", debug(dbg::kSockets)}},
        {{"dbgtss", debug(dbg::kText)}},
        {{"dbgxml", switch_on(line.debug_xml)}, "debug XML nodes"},
        {{"keeplog", log_flag(kKeepLog)}, "keep an empty log file"},
        {{"logfile", &trace_output().log_file}, "write standard output and error to this file", " FILE"},
        {{"appendlog", log_flag(kAppendLog)}, "append to the log file"},
        {{"nolog", log_flag(kNoLog)}, "no logging"},
        {{"norefs", switch_on(line.no_references)}, "run without reference checks"},
        {{"dbgmem", memory(kReportEverything)}, "report on all memory"},
        {{"dbgcolor", debug(dbg::kMemory)}, "report on memory by color"},
        {{"dbgmemtot", memory(kReportTotals)}, "report memory totals"},
        {{"dbgmemblk", memory(kReportRanges)}, "report memory blocks"},
        {{"dbgmemfree", memory(kReportFreeLists)}, "report free memory"},
        {{"dbgmemused", memory(kReportUsedLists)}, "report used memory"},
        {{"dbgstack", debug(dbg::kStack)}},
        {{"logtag", &trace_output().tag}, "put a tag in every trace line", " TAG"},
        {{"dsunicode", switch_on(settings().unicode_display)}, "speak Unicode to the display server"},
        {{"ds_enable_log_memory_cpu_indicators", &settings().ds_enable_log_memory_cpu_indicators}},
        {{"windownames", switch_on(settings().unique_window_names)}, "give windows unique names"},
        {{"dbgmesg", debug(dbg::kMessages)}, "stop in the debugger at a message"},
        {{"dbgflow", debug(dbg::kFlow)}, "debug the flow of 4GL functions"},
        {{"logtime", log_flag(kLogTimes)}},
        {{"install", switch_on(settings().install_mode)}},
        {{"nodebug", switch_on(line.no_debugger)}, "disable debugger."},
        {{"nounicode", switch_on(settings().no_unicode)}},
        {{"tracelevel", &trace_level()}, "how much the traces show", " LEVEL"},
        {{"qrv", ActionWithArgument{[](std::string_view /*applied_early*/) {}}}},
        {{"dbgyy", debug(dbg::kExpressions)}},
        {{"dbgams", debug(dbg::kAms)}, "debug roles and permissions"},
        {{"dbgcurl", Action{[] { builtins::mircurl_set_verbose(1); }}}, "debug cURL"},
    };
}

void print_usage(std::FILE* stream, const char* program, std::span<const DescribedOption> options) {
    std::fprintf(stream, "Usage: %s [options] [program...]\n", program);
    // Written by hand, because the table has no entry for -set.
    std::fputs("-set VAR=VALUE\t: set an environment variable\n", stream);
    for (const auto& [option, description, argument, gap] : options) {
        if (description) {
            std::fprintf(stream, "-%s%s%s: %s\n", std::string(option.name).c_str(), argument, gap, description);
        }
    }
}

/// The second connection argument says how the client is connected. Without an argument past the connection arguments
/// there is no program name to parse from, and the start is local.
bool is_remote_start(std::span<char* const> args) {
    // Exactly one of the two bits must be set. A connection value of 33 (0x21) leaves 0x20 and is
    // remote; 96 (0x60) has both bits and counts as local, as does 0.
    if (args.size() <= kConnectionArguments) return false;
    const int32_t connection = leading_long(args[2]) & (kOverSocket | kOverPipe);
    return connection == kOverSocket || connection == kOverPipe;
}

// Other variables are passed over here. take_field cuts the name off the front, so "USER=demo"
// leaves "demo" in `assignment` for the call that follows.
void set_user_variable(std::string_view assignment) {
    if (!assignment.starts_with("USER=") && !assignment.starts_with("QRV_USER=")) return;
    const std::string_view name = take_field(assignment, '=');
    al_setenv(name, assignment);
}

}  // namespace

// When an option is repeated, the last value stands. Only a failure to set QRV gives false;
// unknown options are passed over without a message, as reporting them is left to the full parse.
bool apply_early_options(std::span<char* const> args) {
    for (size_t index = 1; index < args.size(); ++index) {
        const std::string_view option = args[index];
        if (option == "-keeplog") trace_output().flags |= kKeepLog;
        if (option == "-appendlog") trace_output().flags |= kAppendLog;
        if (option == "-dbgcolor") {
            debug_flags() |= dbg::kMemory;
            m_help_hook(builtins::trace_print_m);
        }
        // The options below need a value, and the last argument has none after it; reading on
        // would go past the end of the span.
        if (index + 1 == args.size()) break;
        const std::string_view value = args[index + 1];
        if (option == "-qrv" && al_setenv("QRV", value) < 0) return false;
        if (option == "-set") set_user_variable(value);
        if (option == "-logfile") trace_output().log_file = value;
        if (option == "-tracelevel") trace_level() = leading_long(value);
    }
    return true;
}

std::optional<CommandLine> parse_command_line(std::span<char* const> args) {
    CommandLine line;
    line.remote = is_remote_start(args);
    // For a remote start the first four arguments are dropped, and args[4] takes the place of the
    // program name. With six arguments the parser sees args[4] and args[5].
    const std::span<char* const> parsed = args.subspan(line.remote ? kConnectionArguments : 0);
    std::vector<DescribedOption> described = options_for(line);
    // Takes the table by reference, so the entry for "?" that is added next appears in the usage
    // as well. The program name comes from the full arguments, not from the shortened ones.
    const auto usage = [&](std::FILE* stream) { print_usage(stream, args.front(), described); };
    // The runtime's own message when it has nothing to run points here.
    described.push_back({{"?", Action{[&] { usage(stdout); }, true}}, "print this usage"});
    // Copied after the last entry has been added. An entry that came later would be printed in the
    // usage, but the parser would not know it.
    std::vector<Option> options;
    options.reserve(described.size());
    std::ranges::transform(described, std::back_inserter(options), &DescribedOption::option);

    // The runtime logs to its files only; why a command line is refused goes with the usage, to standard error.
    const uint32_t logged = log_set_flags(0);
    log_set_flags(logged | kLogStderr);
    const int first_other = al_parse_args(parsed, options, usage);
    log_set_flags(logged);
    // The arguments are listed as the parser saw them, so after a remote start the numbers begin
    // at the shortened list.
    if (first_other < 0) {
        for (int index = 0; const char* const argument : parsed) {
            std::fprintf(stderr, "arg %d '%s'\n", index++, argument);
        }
        usage(stderr);
        return std::nullopt;
    }
    // first_other is an index into `parsed`, not into `args`; the two differ by four after a
    // remote start.
    line.program.assign(parsed.begin() + first_other, parsed.end());
    // Done after the parse, when all options have had their effect. Any memory report switches on
    // the same debug flag as -dbgcolor, and Java debugging brings the effect of -logtime with it.
    if (line.memory_report != 0) debug_flags() |= dbg::kMemory;
    if (debug_on(dbg::kJava)) trace_output().flags |= kLogTimes;
    return line;
}

}  // namespace tarv
