/*
 * Sends trace text and fatal messages to the log, to stderr or to hooks set by the program. Trace
 * output depends on the debug level of the user record, while a fatal message is logged whatever
 * that level is. Both are formatted and cut to a maximum length before they are passed on.
 */
#include "env/log/diagnostics.h"

#include <cstdarg>
#include <cstdio>

#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/system/errno_results.h"
#include "env/users/user_record.h"
#include "memory/compatibility.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr size_t kMaxTraceText = 2047;
constexpr size_t kMaxFatalText = 1023;

struct Hooks {
    std::function<void(std::string_view)> trace;
    std::function<int(const char*, int, const char*)> fatal;
};

// Never destroyed, so messages can still be sent while the process is ending.
Hooks& hooks() {
    static Hooks& instance = *new Hooks;
    return instance;
}

int report_fatal(const char* file, int line, const char* format, va_list arguments) {
    const std::string text = vformatted(format, arguments).substr(0, kMaxFatalText);
    // Whatever was expected to fail quietly, it was not the process.
    log_never_quiet();
    // The text goes in as an argument, because a '%' in it must not be read as a format again. The
    // log comes before the hook, whose result replaces the log's.
    const int logged = log_mesg({"Fatal", file, line}, 0, "%s", text.c_str());
    return hooks().fatal ? hooks().fatal(file, line, text.c_str()) : logged;
}

}  // namespace

// Every bit of the mask must be set, so a mask of 0 is always on.
bool al_trace_on(uint32_t mask) {
    return (mask & user_record().debug_level) == mask;
}

uint32_t al_trace_printf(uint32_t mask, const char* format, ...) {
    const uint32_t set_bits = mask & user_record().debug_level;
    // A result other than 0 does not mean that the text was written: mask 6 at level 4 returns 4
    // and writes nothing.
    if (set_bits != mask) return set_bits;

    const KeptErrno kept;
    va_list arguments;
    va_start(arguments, format);
    const std::string text = vformatted(format, arguments).substr(0, kMaxTraceText);
    va_end(arguments);
    if (hooks().trace) {
        hooks().trace(text);
    } else {
        std::fputs(text.c_str(), stderr);
    }
    return set_bits;
}

// An empty function sends the trace back to stderr.
void al_set_trace_to_process(std::function<void(std::string_view)> sink) {
    hooks().trace = std::move(sink);
}

int al_fatal_mesg(const char* file, int line, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = report_fatal(file, line, format, arguments);
    va_end(arguments);
    return result;
}

int al_fatal_mesg(std::source_location where, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = report_fatal(where.file_name(), static_cast<int>(where.line()), format, arguments);
    va_end(arguments);
    return result;
}

void al_set_fatal_hook(std::function<int(const char*, int, const char*)> hook) {
    hooks().fatal = std::move(hook);
}

void al_display_alloc_symbols() {
    if (!al_getenv("TARV_DISPLAY_ALLOC_SYMBOLS").value_or("").starts_with('1')) return;
    const auto symbols = list_of_alloc_symbols();
    // Runs one past the last symbol on purpose, to show a closing null: two symbols give three
    // lines.
    for (size_t index = 0; index <= symbols.size(); ++index) {
        std::fprintf(stderr, "list_of_alloc_symbols[%zu] = %p\n", index,
                     index < symbols.size() ? symbols[index] : nullptr);
    }
}

}  // namespace tarv
