#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace tarv::platform {

/// A signal that ends the process. Valid only inside the handler that was given it.
struct Crash {
    int signal = 0;
    const char* description = "";
    const void* address = nullptr;  // what a faulty instruction tried to reach
    const void* context = nullptr;  // the registers
};

/// Runs on a stack of its own, so also after a stack overflow. When it returns, crashes again, or takes more than a
/// minute, the system ends the process.
using CrashHandler = void (*)(const Crash& crash);

/// Catches faulty instructions and aborts, until `stop_catching_crashes` puts the earlier handling back.
void catch_crashes(CrashHandler handler);
void stop_catching_crashes();
/// Treats one more signal as a crash.
void catch_signal(int signal, CrashHandler handler);

struct StackFrame {
    uintptr_t address = 0;
    std::string module;  // the path of the program or library; empty when unknown
    int segment = 0;
    uintptr_t offset = 0;  // in the module, as addr2line takes it
    std::string symbol;    // empty when unknown
    uintptr_t displacement = 0;
};

/// This thread's calls, innermost first. With a crash, they start where that happened.
std::vector<StackFrame> stack_trace(size_t max_frames, const Crash* crash = nullptr);

struct DumpContents {
    bool memory_map = true;
    bool stack_memory = true;
};

/// Writes the registers and `contents` as text, to a new file that only its owner can read.
Status write_dump(const std::string& path, const Crash& crash, DumpContents contents);

}  // namespace tarv::platform
