// console/guard.h
#pragma once

#include <string>
#include <string_view>

#include "console/host.h"

/// Every operation that the host calls on the service manager, and every export of its module, runs guarded: a C++
/// exception that leaves the work, out of memory too, is shown as two texts (its type, its text) under the
/// operation's caption, and the operation answers `Result::not_implemented`; the host goes on with its next call.
/// A hardware fault (a bad address, a division by zero, a bad instruction) is not resumed, since the process may then
/// hold broken state and locks: the report of the innermost guarded call (the code's name and a trace of the calls)
/// goes to standard error and to the log, the crash dump is written, and the process ends with status 255.
namespace tarv::console {

/// Where the two texts of a fault are shown.
class FaultReporter {
public:
    virtual ~FaultReporter() = default;
    virtual void report_fault(std::string_view caption, std::string_view first, std::string_view second) = 0;
};

/// Two boxes of the host's desktop, each with one OK button, for callers with no console to show them in; standard
/// error and the log while the host has given none.
FaultReporter& plain_reporter();
/// The host's desktop, or nothing; it must outlive its use here.
void set_desktop(Desktop* desktop);

/// `Method "Notify"`, the caption of an operation's reports.
std::string method_text(std::string_view operation);
/// `Function "DllRegisterServer"`, that of an export's.
std::string function_text(std::string_view name);

/// The caption of this thread's innermost guarded call, while it runs.
class GuardScope {
public:
    explicit GuardScope(std::string_view caption);
    GuardScope(const GuardScope&) = delete;
    ~GuardScope();

private:
    std::string caption_;
    const std::string* outer_;
};

/// Shows the exception being handled; to be called inside a catch block.
void report_current_exception(FaultReporter& reporter, std::string_view caption);

template <class Body>
Result guarded(FaultReporter& reporter, std::string_view caption, Body&& body) {
    const GuardScope scope(caption);
    try {
        return body();
    } catch (...) {
        report_current_exception(reporter, caption);
        return Result::not_implemented;
    }
}

/// From the module's start to its end; the handling that was there before is put back at the end.
void catch_faults();
void stop_catching_faults();

/// Calls itself until `depth` is 1, where it leaves the empty file tmp/__ in the environment's root and touches a bad
/// address: a way to see the fault path work. Set Zelto_Trigger_Crash to take it.
void trigger_crash(int depth);
inline constexpr const char* kTriggerCrashVariable = "Zelto_Trigger_Crash";
inline constexpr int kTriggerCrashDepth = 4;

}  // namespace tarv::console
