/*
 * Turns faults in guarded work into reports. Each GuardScope links its caption into a per-thread
 * chain, so nested guards bring back the outer caption as they end. A C++ exception is shown
 * through a FaultReporter and control returns to the caller. A crash caught by the platform layer
 * goes to on_fault instead, which reads the innermost caption, writes its report and ends the
 * process.
 */
#include "console/guard.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "console/exception_report.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "env/system/crash.h"
#include "platform/crash.h"
#include "platform/file.h"

namespace tarv::console {
namespace {

constexpr int kFaultStatus = 255;

thread_local const std::string* innermost_caption = nullptr;

std::atomic<Desktop*> host_desktop{nullptr};

class PlainReporter final : public FaultReporter {
public:
    void report_fault(std::string_view caption, std::string_view first, std::string_view second) override {
        if (Desktop* desktop = host_desktop.load()) {
            (void)desktop->message_box(first, caption, {BoxIcon::none, BoxButtons::ok});
            (void)desktop->message_box(second, caption, {BoxIcon::none, BoxButtons::ok});
            return;
        }
        const std::string text =
            std::string(caption).append(": ").append(first).append("\n").append(second).append("\n");
        std::fputs(text.c_str(), stderr);
        log_mesg("tarvman", 0, "%s", text.c_str());
    }
};

// Uses a general caption when this thread has no guard running. The report goes to standard error
// before the log and the dump, so it is already out if either of those steps fails.
void on_fault(const platform::Crash& crash) {
    const std::string caption = innermost_caption ? *innermost_caption : std::string("Service manager");
    const std::string report =
        caption + "\n" + exception_description(exception_code(crash)) + "\n" + stack_trace_text(&crash);
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
    log_mesg("tarvman", 0, "%s", report.c_str());
    al_exception_report(crash);
    // Runs no destructors or atexit handlers, so whatever must be kept has to be written before
    // this.
    std::_Exit(kFaultStatus);
}

[[gnu::noinline]] void touch_bad_address() {
    // Not null, which the sanitizers would catch before the processor does.
    static volatile int* volatile nowhere = reinterpret_cast<int*>(8);
    *nowhere = 0;
}

}  // namespace

FaultReporter& plain_reporter() {
    static PlainReporter reporter;
    return reporter;
}

void set_desktop(Desktop* desktop) {
    host_desktop.store(desktop);
}

std::string method_text(std::string_view operation) {
    return "Method \"" + std::string(operation) + "\"";
}

std::string function_text(std::string_view name) {
    return "Function \"" + std::string(name) + "\"";
}

// Publishes the address of its own member, so the scope must end on the thread that made it, in
// reverse order of nesting.
GuardScope::GuardScope(std::string_view caption) : caption_(caption), outer_(innermost_caption) {
    innermost_caption = &caption_;
}

GuardScope::~GuardScope() {
    innermost_caption = outer_;
}

void report_current_exception(FaultReporter& reporter, std::string_view caption) {
    const ExceptionText exception = current_exception_text();
    reporter.report_fault(caption, exception.type, exception.text);
}

void catch_faults() {
    platform::catch_crashes(on_fault);
}

void stop_catching_faults() {
    platform::stop_catching_crashes();
}

// A depth of 4 makes frames for 4, 3, 2 and 1, and the last one faults; a depth of 1 or less
// faults at once.
[[gnu::noinline]] void trigger_crash(int depth) {
    if (depth > 1) {
        trigger_crash(depth - 1);
        asm volatile("");  // each depth keeps its frame
        return;
    }
    // In the environment's own tmp, where the administrator looks; nothing when it has none.
    if (const std::string root = al_get_qrv(); !root.empty()) {
        (void)platform::open_file(
            root + "/tmp/__", {.access = platform::Access::kWrite, .create = true, .truncate = true, .no_link = true});
    }
    touch_bad_address();
    asm volatile("");
}

}  // namespace tarv::console
