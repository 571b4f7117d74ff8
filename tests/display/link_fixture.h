#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_port.h"
#include "display/link.h"
#include "platform/descriptor.h"
#include "vm/harness/test_machine.h"
#include "vm/ports.h"

namespace tarv::test {

/// "9A EA 00 01" as bytes.
std::string bytes(std::string_view hex);
/// Bytes as "9A EA 00 01".
std::string hex(std::string_view bytes);

/// A link whose client is the test: what the test feeds arrives on a pipe, what the runtime writes is kept in memory.
/// Reports and traces go to a file, and link failures are noted.
class TestLink {
public:
    explicit TestLink(bool unicode = false);
    ~TestLink();

    void feed(std::string_view hex_bytes);
    void feed_raw(std::string_view raw);
    /// No more input.
    void end_input();
    /// Waits for the input as the machine does, and dispatches it.
    int dispatch();
    /// The bytes written since the last call, as hex.
    std::string sent();
    /// The reports and traces since the last call.
    std::string reports();

    /// What the test peer's codec reads in all that was written since the last call, one message a line. Every message
    /// must be read whole and without a fault; when the link is dropped, the rest is checked too.
    std::string peer_view();

    TestMachine vm;
    bool bare_values = false;  // what is written is not messages (values, acknowledgements): the peer does not judge it
    std::string failures;      // the texts given to the fatal-error handler, one a line

private:
    platform::Descriptor writer_;
    std::string report_path_;
    size_t reports_seen_ = 0;
    size_t sent_seen_ = 0;
    size_t peer_seen_ = 0;
    bool unicode_;
};

/// A link whose replies reach the waiting senders, as the runtime's port dispatches them.
struct DispatchedLink : TestLink {
    DispatchedLink();

    DsDisplayPort port;
};

/// What the runtime sent since the last call, as the tests' display server reads it, one message an element.
std::vector<std::string> requests(TestLink& link);

/// A debugger that has come to the process, and counts the times that it was told to stop at the next line.
class ActiveDebugger final : public ProcessDebugger {
public:
    void debug_line(int32_t, std::string_view) override {}
    void function_prepared() override {}
    void before_builtin() override {}
    void debug_reset_step() override { ++resets; }
    bool needs_lines() const override { return true; }
    bool active() const override { return true; }
    void object_attached(oic_instance&) override {}
    void child_started(mir_process&) override {}
    std::optional<int32_t> window_group() const override { return group; }
    std::optional<int32_t> group_for_children() const override { return std::nullopt; }
    std::optional<ResumePoint> take_return_point() override { return std::nullopt; }
    int32_t window() const override { return main_window; }

    int resets = 0;
    std::optional<int32_t> group;  // of the debugger's window
    int32_t main_window = 0;       // the debugger's own, once it has one
};

/// A reply of the client for the initial process, its attributes as NAME=VALUE in the peer's notation.
void reply(TestLink& link, DsMessageType type, int32_t object, const std::vector<std::string>& attributes);
/// An error reply of the client for the initial process.
void refuse(TestLink& link, DsMessageType type, int32_t object);

}  // namespace tarv::test
