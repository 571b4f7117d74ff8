/*
 * Turns fatal signals into a call of a crash handler, and gives that handler the means to report.
 * For each signal, install records the handler in a table indexed by signal number and makes
 * on_signal the action; on_signal describes the fault, calls the handler and raises the signal
 * again, which by then has its default action. stack_trace and write_dump read the saved registers
 * through the Crash they are given. The handler table and the saved earlier actions belong to the
 * whole process.
 */
#include "platform/crash.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <link.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/file.h"
#include "platform/process.h"

namespace tarv::platform {

namespace {

constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS};
constexpr unsigned kSecondsToReport = 60;
constexpr size_t kHandlerStackSize = 512 * 1024;
constexpr size_t kStackBytesInDump = 16 * 1024;
// Spare room for the handler's own frames, which stack_trace drops: asked for 10 frames, it makes
// room for 42, so that 10 can still remain after the cut.
constexpr size_t kFramesOfHandler = 32;

// A fault this close to the stack pointer is the stack running out.
constexpr uintptr_t kStackGuardDistance = 64 * 1024;

// Looked up by signal and si_code together, since one signal covers several faults; a pair missing
// here gets the C library's text for the signal.
constexpr struct {
    int signal;
    int code;
    const char* text;
} kDescriptions[] = {
    {SIGBUS, BUS_ADRALN, "Datatype misalignment"},
    {SIGBUS, BUS_ADRERR, "In page error"},
    {SIGTRAP, TRAP_BRKPT, "Breakpoint"},
    {SIGTRAP, SI_KERNEL, "Breakpoint"},
    {SIGTRAP, TRAP_TRACE, "Single step"},
    {SIGFPE, FPE_FLTSUB, "Array bounds exceeded"},
    {SIGFPE, FPE_FLTDIV, "Float divide by zero"},
    {SIGFPE, FPE_FLTRES, "Float inexact result"},
    {SIGFPE, FPE_FLTINV, "Float invalid operation"},
    {SIGFPE, FPE_FLTOVF, "Float overflow"},
    {SIGFPE, FPE_FLTUND, "Float underflow"},
    {SIGFPE, FPE_INTDIV, "Integer divide by zero"},
    {SIGFPE, FPE_INTOVF, "Integer overflow"},
    {SIGILL, ILL_PRVOPC, "Privileged instruction"},
};

std::array<CrashHandler, NSIG> handlers{};
std::array<struct sigaction, kCrashSignals.size()> earlier_actions{};
bool catching = false;

struct Registers {
    uintptr_t instruction = 0;
    uintptr_t stack = 0;
    // Points into the signal's context, so it is valid only while the handler runs.
    std::span<const uint64_t> all;
};

Registers registers_of(const void* context) {
    if (!context) return {};
    const mcontext_t& machine = static_cast<const ucontext_t*>(context)->uc_mcontext;
#ifdef __x86_64__
    const auto* all = reinterpret_cast<const uint64_t*>(machine.gregs);
    return {all[REG_RIP], all[REG_RSP], {all, NGREG}};
#else
    return {machine.pc, machine.sp, {reinterpret_cast<const uint64_t*>(machine.regs), std::size(machine.regs)}};
#endif
}

const char* describe(const siginfo_t& info, const void* context) {
    if (info.si_signo == SIGSEGV) {
        const auto address = reinterpret_cast<uintptr_t>(info.si_addr);
        const uintptr_t stack = registers_of(context).stack;
        // The smaller is taken from the larger because the address may lie on either side of the
        // stack pointer. A fault 8 bytes below it gives 8, a stack overflow; a null pointer lies
        // far from the stack, an access violation.
        return std::max(address, stack) - std::min(address, stack) < kStackGuardDistance ? "Stack overflow"
                                                                                         : "Access violation";
    }
    for (const auto& known : kDescriptions) {
        if (known.signal == info.si_signo && known.code == info.si_code) return known.text;
    }
    const char* text = ::sigdescr_np(info.si_signo);
    return text ? text : "Unknown error";
}

void on_signal(int signal, siginfo_t* info, void* context) {
    // The report uses the heap and the log, which the crash may have left locked.
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(kSecondsToReport);
    handlers[signal]({signal, describe(*info, context), info->si_addr, context});
    ::raise(signal);
}

void install(int signal, CrashHandler handler, struct sigaction* earlier) {
    stack_t stack{};
    if (::sigaltstack(nullptr, &stack) == 0 && stack.ss_flags & SS_DISABLE) {
        static std::array<char, kHandlerStackSize> memory;
        stack = {.ss_sp = memory.data(), .ss_size = memory.size()};
        ::sigaltstack(&stack, nullptr);
    }
    // Set before the action, so that a signal which comes at once finds its handler.
    handlers.at(signal) = handler;
    struct sigaction action = {};
    action.sa_sigaction = on_signal;
    // SA_RESETHAND restores the default action before on_signal runs, and SA_NODEFER leaves the
    // signal unblocked, so the same fault inside the handler, or the raise at its end, ends the
    // process at once. SA_ONSTACK lets the handler run when the ordinary stack is used up.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    ::sigaction(signal, &action, earlier);
}

void ignore_error(void*, const char*, int) {}

std::string demangled(const char* name) {
    // The demangler allocates its result with malloc and answers null for a name that is not
    // mangled, such as a C function's, which is then kept as it stands.
    const std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, nullptr),
                                                               &std::free);
    return readable ? readable.get() : name;
}

void note_symbol(void* data, uintptr_t address, const char* name, uintptr_t start, uintptr_t) {
    if (!name) return;
    auto& frame = *static_cast<StackFrame*>(data);
    frame.symbol = demangled(name);
    frame.displacement = address - start;
}

int note_module(dl_phdr_info* module, size_t, void* data) {
    auto& frame = *static_cast<StackFrame*>(data);
    const uintptr_t offset = frame.address - module->dlpi_addr;
    for (int index = 0; index < module->dlpi_phnum; ++index) {
        const auto& segment = module->dlpi_phdr[index];
        // The difference is unsigned, so an offset below the segment wraps to a huge value and one
        // comparison checks both ends. With a module at 0x10000, address 0x11234 has offset 0x1234
        // and lies in a segment that starts at 0x1000 and is 0x500 long.
        if (segment.p_type != PT_LOAD || offset - segment.p_vaddr >= segment.p_memsz) continue;
        frame.module = *module->dlpi_name ? module->dlpi_name : program_path();
        frame.segment = index;
        frame.offset = offset;
        return 1;
    }
    return 0;
}

int note_address(void* data, uintptr_t address) {
    auto& addresses = *static_cast<std::vector<uintptr_t>*>(data);
    if (address == UINTPTR_MAX) return 1;
    addresses.push_back(address);
    // Stops the walk once the reserved room is full, so the vector does not have to grow during
    // it.
    return addresses.size() == addresses.capacity();
}

std::string hexadecimal(uint64_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

/// Four words to a line, each line labelled with the place of its first.
std::string word_lines(std::span<const uint64_t> words, uintptr_t first_label, uintptr_t label_step) {
    std::string text;
    for (size_t index = 0; index < words.size(); ++index) {
        if (index % 4 == 0) text += '\n' + hexadecimal(first_label + index * label_step) + ':';
        text += ' ' + hexadecimal(words[index]);
    }
    return text + '\n';
}

/// Read through the kernel, so that an end of the stack cannot fault.
std::string stack_contents(uintptr_t stack) {
    const auto memory = open_file("/proc/self/mem");
    std::vector<uint64_t> words(kStackBytesInDump / sizeof(uint64_t));
    const ssize_t count = memory ? ::pread(memory->number(), words.data(), kStackBytesInDump, stack) : 0;
    // A failed read gives -1 and so no words; a short one keeps the whole words that arrived.
    words.resize(std::max<ssize_t>(count, 0) / sizeof(uint64_t));
    return word_lines(words, stack, sizeof(uint64_t));
}

}  // namespace

void catch_crashes(CrashHandler handler) {
    // The earlier actions are saved only when nothing is being caught yet. A repeated call would
    // otherwise save on_signal as the earlier handling, and stop_catching_crashes would put that
    // back.
    for (size_t i = 0; i < kCrashSignals.size(); ++i)
        install(kCrashSignals[i], handler, catching ? nullptr : &earlier_actions[i]);
    catching = true;
}

void stop_catching_crashes() {
    if (!std::exchange(catching, false)) return;
    for (size_t i = 0; i < kCrashSignals.size(); ++i) ::sigaction(kCrashSignals[i], &earlier_actions[i], nullptr);
}

void catch_signal(int signal, CrashHandler handler) {
    install(signal, handler, nullptr);
}

std::vector<StackFrame> stack_trace(size_t max_frames, const Crash* crash) {
    static backtrace_state* const state = backtrace_create_state(nullptr, true, ignore_error, nullptr);
    if (!state) return {};

    std::vector<uintptr_t> addresses;
    addresses.reserve(max_frames + kFramesOfHandler);
    backtrace_simple(state, 1, note_address, ignore_error, &addresses);
    if (crash) {
        // Frames ahead of the faulty instruction belong to the signal handling. If the instruction
        // is not among the addresses, the list stays whole.
        const auto faulty = std::ranges::find(addresses, registers_of(crash->context).instruction);
        if (faulty != addresses.end()) addresses.erase(addresses.begin(), faulty);
    }

    std::vector<StackFrame> frames(std::min(addresses.size(), max_frames));
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i].address = addresses[i];
        ::dl_iterate_phdr(note_module, &frames[i]);
        backtrace_syminfo(state, addresses[i], note_symbol, ignore_error, &frames[i]);
    }
    return frames;
}

Status write_dump(const std::string& path, const Crash& crash, DumpContents contents) {
    const Registers registers = registers_of(crash.context);
    std::string text = "Program: " + program_path() + "\nProcess: " + std::to_string(process_id()) +
                       "\nThread: " + std::to_string(::gettid()) + "\nSignal: " + std::to_string(crash.signal) + " (" +
                       crash.description + ")\nAddress: " + hexadecimal(reinterpret_cast<uintptr_t>(crash.address)) +
                       "\nInstruction: " + hexadecimal(registers.instruction) +
                       "\n\nRegisters:" + word_lines(registers.all, 0, 1);
    if (contents.stack_memory) text += "\nStack:" + stack_contents(registers.stack);
    if (contents.memory_map) text += "\nMemory map:\n" + read_file("/proc/self/maps").value_or("");

    // Exclusive creation fails on an existing file, so an older dump goes first; that there may be
    // none is no error.
    std::ignore = remove_file(path);
    const auto file =
        open_file(path, {.access = Access::kWrite, .create = true, .exclusive = true, .permissions = 0600});
    return file ? write_all(file->number(), text) : file.error();
}

}  // namespace tarv::platform
