#include "console/guard.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "console/exception_report.h"
#include "console/tried.h"
#include "platform/file.h"
#include "platform/process.h"
#include "support/files.h"
#include "support/programs.h"

namespace tarv::console {
namespace {

using testing::HasSubstr;

struct Report {
    std::string caption, first, second;
};

class Recorder final : public FaultReporter {
public:
    void report_fault(std::string_view caption, std::string_view first, std::string_view second) override {
        reports.push_back({std::string(caption), std::string(first), std::string(second)});
    }
    std::vector<Report> reports;
};

/// A view whose notifications throw what the test asks for.
class Throwing final : public TriedComponent {
public:
    explicit Throwing(Recorder& recorder) : recorder_(recorder) {}
    int thrown = 0;
    Persistence* persistence() override { return nullptr; }

protected:
    FaultReporter& fault_reporter() override { return recorder_; }
    Result tried_notify(const ItemRef*, Notification event, intptr_t, intptr_t) override {
        if (event == Notification::click) throw std::runtime_error("the node is gone");
        if (event == Notification::double_click) throw std::bad_alloc();
        return Result::ok;
    }

private:
    Recorder& recorder_;
};

TEST(Guard, ShowsACppExceptionByItsTypeAndTextAndServesTheNextCall) {
    Recorder recorder;
    Throwing view(recorder);
    EXPECT_EQ(view.notify(nullptr, Notification::click, 0, 0), Result::not_implemented);
    EXPECT_EQ(view.notify(nullptr, Notification::double_click, 0, 0), Result::not_implemented);
    EXPECT_EQ(view.notify(nullptr, Notification::select, 0, 0), Result::ok);
    std::string title;
    EXPECT_EQ(view.get_title("grp", title), Result::not_implemented) << "nothing behind it";
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[0].caption, "Method \"Notify\"");
    EXPECT_EQ(recorder.reports[0].first, "std::runtime_error");
    EXPECT_EQ(recorder.reports[0].second, "the node is gone");
    EXPECT_EQ(recorder.reports[1].first, "std::bad_alloc");
    EXPECT_EQ(recorder.reports[1].second, "std::bad_alloc");
}

class RecordingDesktop final : public Desktop {
public:
    BoxAnswer message_box(std::string_view text, std::string_view caption, BoxStyle style) override {
        boxes.push_back({std::string(caption), std::string(text), ""});
        styles.push_back(style);
        return BoxAnswer::ok;
    }
    std::vector<Report> boxes;
    std::vector<BoxStyle> styles;
};

// Where no console shows them, as for the About object and the exports, the two texts go to two boxes of the host's
// desktop, each with one OK button; the next call is served as usual.
TEST(Guard, ShowsAnExceptionWithoutAConsoleInTwoBoxesOfTheHostsDesktop) {
    RecordingDesktop desktop;
    set_desktop(&desktop);
    const Result thrown = guarded(plain_reporter(), method_text("GetSnapinDescription"),
                                  []() -> Result { throw std::runtime_error("no strings"); });
    const Result next = guarded(plain_reporter(), method_text("GetProvider"), [] { return Result::ok; });
    set_desktop(nullptr);
    EXPECT_EQ(thrown, Result::not_implemented);
    EXPECT_EQ(next, Result::ok);
    ASSERT_EQ(desktop.boxes.size(), 2u);
    EXPECT_EQ(desktop.boxes[0].caption, "Method \"GetSnapinDescription\"");
    EXPECT_EQ(desktop.boxes[0].first, "std::runtime_error");
    EXPECT_EQ(desktop.boxes[1].caption, "Method \"GetSnapinDescription\"");
    EXPECT_EQ(desktop.boxes[1].first, "no strings");
    for (const BoxStyle& style : desktop.styles) {
        EXPECT_EQ(style.buttons, BoxButtons::ok);
        EXPECT_EQ(style.icon, BoxIcon::none);
    }
}

TEST(ExceptionReports, NameTheCodesThatWindowsNames) {
    EXPECT_EQ(exception_description(0xC0000094), "0xC0000094 (EXCEPTION_INT_DIVIDE_BY_ZERO)");
    EXPECT_EQ(exception_description(0xC00000FD), "0xC00000FD (EXCEPTION_STACK_OVERFLOW)");
    EXPECT_EQ(exception_description(0xE06D7363), "0xE06D7363 (EXCEPTION_UNKNOWN)");
    EXPECT_EQ(exception_code({.signal = 8, .description = "Integer divide by zero"}), 0xC0000094u);
    EXPECT_EQ(exception_code({.signal = 11, .description = "Stack overflow"}), 0xC00000FDu);
    EXPECT_EQ(exception_code({.signal = 4, .description = "Illegal instruction"}), 0xC000001Du);
}

volatile int zero = 0;
volatile int numerator = 7;

/// Left to the processor, also under the sanitizers.
[[gnu::noinline, gnu::no_sanitize("integer-divide-by-zero")]] void divide_by_zero() {
    zero = numerator / zero;
}

/// The code and caption that a hardware fault inside a guarded call leaves on standard error, and its exit status.
std::pair<int, std::string> fault_in_own_process(const std::function<void()>& fault) {
    const test::TemporaryDirectory directory;
    const std::string errors = directory.path("errors");
    test::ForkedProcess child([&] {
        if (!std::freopen(errors.c_str(), "w", stderr)) return 1;
        (void)platform::set_variable("QRV_TMP", directory.path("dumps"));
        catch_faults();
        return static_cast<int>(guarded(plain_reporter(), method_text("Notify"), [&] {
            fault();
            return Result::ok;
        }));
    });
    const int status = child.wait();
    const auto dumps = platform::list_directory(directory.path("dumps"));
    const bool dumped =
        dumps && std::ranges::any_of(*dumps, [](const std::string& name) { return name.ends_with(".dmp"); });
    return {status, directory.read("errors") + (dumped ? "dumped" : "no dump")};
}

TEST(Guard, EndsTheProcessAtAHardwareFaultWithTheReportOfTheCall) {
    const auto [status, errors] = fault_in_own_process(divide_by_zero);
    EXPECT_EQ(status, 255);
    EXPECT_THAT(errors, HasSubstr("Method \"Notify\"\n0xC0000094 (EXCEPTION_INT_DIVIDE_BY_ZERO)\n0x"));
    EXPECT_THAT(errors, testing::EndsWith("dumped"));

    const auto [crash_status, crash_errors] = fault_in_own_process([] { trigger_crash(kTriggerCrashDepth); });
    EXPECT_EQ(crash_status, 255);
    EXPECT_THAT(crash_errors, HasSubstr("0xC0000005 (EXCEPTION_ACCESS_VIOLATION)"));
    size_t frames = 0;
    for (size_t at = crash_errors.find("trigger_crash"); at != std::string::npos;
         at = crash_errors.find("trigger_crash", at + 1)) {
        ++frames;
    }
    EXPECT_EQ(frames, 4u) << crash_errors;
}

/// Calls itself `depth` times, then gives the trace of its thread.
[[gnu::noinline]] std::string trace_at_depth(int depth) {
    if (depth == 0) return stack_trace_text();
    std::string trace = trace_at_depth(depth - 1);
    asm volatile("");  // each depth keeps its frame
    return trace;
}

TEST(ExceptionReports, TraceAtMostAHundredFramesEachOnALine) {
    const std::string trace = trace_at_depth(150);
    EXPECT_EQ(std::ranges::count(trace, '\n'), 100) << trace;
    EXPECT_THAT(trace, testing::StartsWith("0x"));
    EXPECT_THAT(trace, testing::MatchesRegex("(0x[0-9A-F]{8,}\t\\[[^]]*:[0-9]+:0x[0-9A-F]{8,}\\]\t[^\n]*\n)+"));
}

TEST(ExceptionReports, PrintTheirTraceOnStandardOutputWhenAsked) {
    const test::TemporaryDirectory directory;
    const std::string output = directory.path("output");
    test::ForkedProcess child([&] {
        if (!std::freopen(output.c_str(), "w", stdout)) return 1;
        (void)platform::set_variable("Zelto_Trigger_StackTrace_To_Stdout", "");
        const std::string trace = stack_trace_text();
        std::fflush(stdout);
        return trace.find("0x") == 0 ? 0 : 2;
    });
    EXPECT_EQ(child.wait(), 0);
    const std::string printed = directory.read("output");
    EXPECT_THAT(printed, testing::StartsWith("************* Stack Trace **************\n0x"));
    EXPECT_THAT(printed, testing::EndsWith("********** End of Stack Trace **********\n\n"));
}

}  // namespace
}  // namespace tarv::console
