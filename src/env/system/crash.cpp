#include "env/system/crash.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "env/files/directories.h"
#include "env/files/paths.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/system/exit_functions.h"
#include "env/system/startup.h"
#include "platform/file.h"
#include "platform/process.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {

using platform::Crash;

namespace {

constexpr int kCrashStatus = 255;
constexpr size_t kMaxFrames = 100;
constexpr size_t kShortFramePlace = 34;

constexpr uint32_t kDefaultDumpType = kDumpMemoryMap | kDumpStackMemory;

/// As MINIDUMP_TYPE said in the environment of the process's start-up.
uint32_t& dump_type() {
    static uint32_t& type = []() -> uint32_t& {
        auto& made = *new uint32_t(kDefaultDumpType);
        on_forget_process_state([&made] { made = kDefaultDumpType; });
        return made;
    }();
    return type;
}

// What the process's signal handlers are. Forgetting the process's state leaves them; the next start-up decides.
bool catching_crashes = false;
bool caught_since_start_up = false;

std::string frame_line(const platform::StackFrame& frame) {
    const std::string module(frame.module.empty() ? "UNKNOWN" : al_base_name(frame.module));
    std::string line =
        formatted("0x%08zX\t[%s:%d:0x%08zX]", frame.address, module.c_str(), frame.segment, frame.offset);
    if (line.size() <= kShortFramePlace) line += '\t';
    if (frame.symbol.empty()) return line + formatted("\tunknown symbol in %s\n", frame.module.c_str());
    return line + formatted("\t%s+0x%zX\n", frame.symbol.c_str(), frame.displacement);
}

void write_dump(const Crash& crash) {
    const std::string path = formatted("%s/%s.%d.dmp", al_get_qrv_tmp().value_or(".").c_str(),
                                       al_get_program_name().c_str(), platform::process_id());
    const uint32_t type = dump_type();
    const platform::DumpContents contents{(type & kDumpMemoryMap) != 0, (type & kDumpStackMemory) != 0};
    if (const platform::Status written = platform::write_dump(path, crash, contents)) {
        log_printf("\t Minidump saved at %s\n", path.c_str());
    } else {
        log_printf("\t Can't write Minidump %s Error code: %08x\n", path.c_str(), written.error().number);
    }
}

void al_stack_trace_and_dump(const Crash& crash) {
    write_dump(crash);
    const std::string trace = al_stack_walk(&crash);
    log_printf("%s", trace.empty() ? "\t Can't generate stacktrace: unable to initialize symbol table" : trace.c_str());
    if (process_variable("Tarv_Global_Trigger_StackTrace_To_Stdout")) {
        std::printf("************* Stack Trace **************\n%s********** End of Stack Trace **********\n\n",
                    trace.c_str());
        std::fflush(stdout);
    }
}

/// True only for the first crash; a later one is left to the system.
bool begin_dying() {
    static std::atomic_flag dying;
    if (dying.test_and_set()) return false;
    log_never_quiet();
    al_call_registered();
    return true;
}

[[noreturn]] void report_and_exit(const Crash& crash) {
    al_exception_report(crash);
    std::_Exit(kCrashStatus);
}

void al_exception_filter(const Crash& crash) {
    if (begin_dying()) report_and_exit(crash);
}

void core_dumped(const Crash& crash) {
    if (!begin_dying()) return;
    log_mesg("CORE DUMPED", 0, "core_dumped() signal %d cwd: '%s'", crash.signal,
             platform::current_directory().value_or("unknown").c_str());
    if (!catching_crashes) std::abort();
    report_and_exit(crash);
}

}  // namespace

void al_install_exception_filter() {
    dump_type();
    if (process_variable("CORE")) {
        // The start-up in an earlier environment, which had no CORE, left them caught.
        if (std::exchange(caught_since_start_up, false)) al_restore_exception_filter();
        return;
    }
    al_set_exception_filter();
    caught_since_start_up = true;
    if (const auto type = al_getenv("MINIDUMP_TYPE")) al_set_minidump_type(*type);
}

void al_set_exception_filter() {
    platform::catch_crashes(al_exception_filter);
    catching_crashes = true;
}

void al_restore_exception_filter() {
    platform::stop_catching_crashes();
    catching_crashes = false;
}

void al_catch_signal(int signal) {
    platform::catch_signal(signal, core_dumped);
}

void al_exception_report(const Crash& crash) {
    log_mesg_start("Stack trace", kLogFile);
    log_printf("%s", al_exception_line(crash).c_str());
    al_stack_trace_and_dump(crash);
    log_mesg_end();
}

std::string al_exception_line(const Crash& crash) {
    return formatted("Exception %08X (%s)\n", crash.signal, crash.description);
}

std::string al_stack_walk(const Crash* crash) {
    std::string lines;
    for (const platform::StackFrame& frame : platform::stack_trace(kMaxFrames, crash)) lines += frame_line(frame);
    return lines;
}

uint32_t al_minidump_type() {
    return dump_type();
}

void al_set_minidump_type(std::string_view text) {
    uint32_t& type = dump_type();
    if (text.starts_with("0x")) type = parse_integer<uint32_t>(text.substr(2), 16).value_or(type);
}

void al_trigger_crash() {
    std::abort();
}

}  // namespace tarv
