// console/exception_report.h
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/crash.h"

/// How the service manager describes a fault in its own code: a hardware fault by the Windows code and name that its
/// administrators know, "0xC0000094 (EXCEPTION_INT_DIVIDE_BY_ZERO)", and a trace of the failing thread's calls; a C++
/// exception by its type and its text.
namespace tarv::console {

/// The name of a code, or "EXCEPTION_UNKNOWN".
std::string_view exception_name(uint32_t code);
/// "0x%08X (%s)".
std::string exception_description(uint32_t code);

/// The code that stands for a crash of this system: 0xC0000094 for an integer division by zero, 0xC00000FD for a stack
/// that ran out.
uint32_t exception_code(const platform::Crash& crash);

/// A line per call, innermost first, at most 100: "0x%08llX\t[%s:%lld:0x%08llX]" (address, module, segment, offset)
/// and "\t%s+0x%X\n" (symbol, displacement) or "\tunknown symbol in %s\n" (the module's path). With the variable
/// Zelto_Trigger_StackTrace_To_Stdout set, the trace is also printed on standard output between two marker lines.
std::string stack_trace_text(const platform::Crash* crash = nullptr);

/// The type and the text of the exception being handled.
struct ExceptionText {
    std::string type;
    std::string text;
};
ExceptionText current_exception_text();

}  // namespace tarv::console
