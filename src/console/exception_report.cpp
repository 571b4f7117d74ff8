/*
 * Turns crashes and C++ exceptions into text for a report. A platform crash is mapped to a 32-bit
 * exception code, by its description or else by its signal, and the code can then be given a name.
 * Stack frames are formatted one line each, and a thrown exception is described by its readable
 * type and its message. The functions share only constant tables, so they need no order of calls.
 */
#include "console/exception_report.h"

#include <cxxabi.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>

#include "platform/process.h"
#include "util/strings.h"

namespace tarv::console {
namespace {

constexpr size_t kMostFrames = 100;

struct ExceptionName {
    uint32_t code;
    std::string_view name;
};

constexpr ExceptionName kNames[] = {
    {0x80000001, "EXCEPTION_GUARD_PAGE"},
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0x80000003, "EXCEPTION_BREAKPOINT"},
    {0x80000004, "EXCEPTION_SINGLE_STEP"},
    {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
};

/// The platform's words for a crash, and the codes that they stand for.
struct CrashCode {
    std::string_view description;
    uint32_t code;
};

constexpr CrashCode kCrashCodes[] = {
    {"Access violation", 0xC0000005},
    {"Stack overflow", 0xC00000FD},
    {"Integer divide by zero", 0xC0000094},
    {"Integer overflow", 0xC0000095},
    {"Float divide by zero", 0xC000008E},
    {"Float inexact result", 0xC000008F},
    {"Float invalid operation", 0xC0000090},
    {"Float overflow", 0xC0000091},
    {"Float underflow", 0xC0000093},
    {"Array bounds exceeded", 0xC000008C},
    {"Datatype misalignment", 0x80000002},
    {"In page error", 0xC0000006},
    {"Breakpoint", 0x80000003},
    {"Single step", 0x80000004},
    {"Privileged instruction", 0xC0000096},
};

/// What a signal stands for when the platform has no finer word for it.
constexpr uint32_t kUnknownCrash = 0xE0000000;

// Cuts after the last slash: "/opt/lib/a.so" gives "a.so", and a path without a slash comes back
// whole.
std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string frame_line(const platform::StackFrame& frame) {
    const std::string module = frame.module.empty() ? "UNKNOWN" : base_name(frame.module);
    // Addresses are padded to at least 8 hex digits and never cut, so 0x1234 prints as 0x00001234.
    // The casts give each number the width its format expects.
    std::string line =
        formatted("0x%08llX\t[%s:%lld:0x%08llX]", static_cast<unsigned long long>(frame.address), module.c_str(),
                  static_cast<long long>(frame.segment), static_cast<unsigned long long>(frame.offset));
    if (frame.symbol.empty()) {
        return line + formatted("\tunknown symbol in %s\n", frame.module.empty() ? "UNKNOWN" : frame.module.c_str());
    }
    return line + formatted("\t%s+0x%X\n", frame.symbol.c_str(), static_cast<unsigned>(frame.displacement));
}

std::string demangled(const char* name) {
    // The demangler hands out memory from malloc, which the caller must free. It returns null for
    // a name it cannot read, and then the raw name is used; "i" becomes "int".
    const std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, nullptr),
                                                               &std::free);
    return readable ? readable.get() : name;
}

}  // namespace

std::string_view exception_name(uint32_t code) {
    const auto found = std::ranges::find(kNames, code, &ExceptionName::code);
    return found == std::end(kNames) ? "EXCEPTION_UNKNOWN" : found->name;
}

std::string exception_description(uint32_t code) {
    const std::string_view name = exception_name(code);
    // A string_view need not end in a null character, so its length is passed along. 0xC0000005
    // gives "0xC0000005 (EXCEPTION_ACCESS_VIOLATION)".
    return formatted("0x%08X (%.*s)", code, static_cast<int>(name.size()), name.data());
}

uint32_t exception_code(const platform::Crash& crash) {
    // The description is tried first because it is finer than the signal: SIGFPE alone does not
    // tell an integer division from a float one. A null description becomes empty and matches no
    // entry.
    const std::string_view description = crash.description ? crash.description : "";
    const auto found = std::ranges::find(kCrashCodes, description, &CrashCode::description);
    if (found != std::end(kCrashCodes)) return found->code;
    switch (crash.signal) {
        case SIGSEGV: return 0xC0000005;
        case SIGILL: return 0xC000001D;
        case SIGBUS: return 0xC0000006;
        case SIGTRAP: return 0x80000003;
        // Keeps the signal number in the low bits: SIGABRT, 6 on Linux, gives 0xE0000006, which
        // exception_name reports as EXCEPTION_UNKNOWN.
        default: return kUnknownCrash | static_cast<uint32_t>(crash.signal);
    }
}

std::string stack_trace_text(const platform::Crash* crash) {
    std::string text;
    for (const platform::StackFrame& frame : platform::stack_trace(kMostFrames, crash)) text += frame_line(frame);
    // Reached when the platform returns no frames, so the result is never empty.
    if (text.empty()) text = "\t Can't generate stacktrace: unable to initialize symbol table";
    if (platform::get_variable("Zelto_Trigger_StackTrace_To_Stdout")) {
        std::printf("************* Stack Trace **************\n%s********** End of Stack Trace **********\n\n",
                    text.c_str());
        // Flushed at once, so that the text is not lost in the buffer if the process dies next.
        std::fflush(stdout);
    }
    return text;
}

ExceptionText current_exception_text() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    ExceptionText result{type ? demangled(type->name()) : "unknown exception", ""};
    try {
        // Rethrowing gives access to the object's message, so this must run inside a handler: with
        // no exception being handled, `throw` ends the program. An exception not derived from
        // std::exception leaves the text empty; `throw 42` gives "int" and no text.
        throw;
    } catch (const std::exception& exception) {
        result.text = exception.what();
    } catch (...) {
    }
    return result;
}

}  // namespace tarv::console
