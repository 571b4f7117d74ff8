#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/crash.h"

// A crash runs the registered exit functions, logs a stack trace, leaves <program>.<process id>.dmp in the temporary
// directory, and ends the process with status 255.

namespace tarv {

/// Starts catching crashes and reads MINIDUMP_TYPE, unless CORE is set: then they are left to the system.
void al_install_exception_filter();
/// Starts catching crashes in any case.
void al_set_exception_filter();
void al_restore_exception_filter();

/// Makes one more signal end the process like a crash.
void al_catch_signal(int signal);

/// Logs the stack trace and writes the dump, and no more.
void al_exception_report(const platform::Crash& crash);
std::string al_exception_line(const platform::Crash& crash);
/// A line for each of this thread's calls, innermost first.
std::string al_stack_walk(const platform::Crash* crash = nullptr);

// What a dump holds besides the registers.
inline constexpr uint32_t kDumpMemoryMap = 1;
inline constexpr uint32_t kDumpStackMemory = 2;

uint32_t al_minidump_type();
/// Takes a text such as "0x2", and ignores any other.
void al_set_minidump_type(std::string_view text);

/// Goes the way of a crash, to show that it works.
[[noreturn]] void al_trigger_crash();

}  // namespace tarv
