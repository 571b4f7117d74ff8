#include "programs/valmord/asm/debug_log.h"

#include <cstdarg>
#include <mutex>

#include "util/strings.h"

namespace tarv::asm_manager {
namespace {

std::mutex& sink_lock() {
    static std::mutex lock;
    return lock;
}

DebugSink& sink() {
    static DebugSink installed;
    return installed;
}

}  // namespace

void set_debug_sink(DebugSink installed) {
    const std::lock_guard<std::mutex> hold(sink_lock());
    sink() = std::move(installed);
}

void asm_debug(const char* format, ...) {
    DebugSink current;
    {
        const std::lock_guard<std::mutex> hold(sink_lock());
        current = sink();
    }
    if (!current) return;
    va_list arguments;
    va_start(arguments, format);
    const std::string line = vformatted(format, arguments);
    va_end(arguments);
    current(line);
}

}  // namespace tarv::asm_manager
