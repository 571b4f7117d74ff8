#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "debug/debugger/records.h"
#include "display/debugger_screen.h"
#include "vm/ports.h"
#include "vm/process/extension.h"
#include "vm/process/process.h"

// The source debugger's hold on the runtime. Each process that may come to the debugger has a DebugHold as its
// `debugger`; its record is made when the debugger first lets the process in, or a remote debugger attaches.

namespace tarv::debugger {

/// How a remote debugger hears of what happens to the process it debugs. Only a record with kRemote sends.
class DebugNotifier {
public:
    virtual ~DebugNotifier() = default;
    virtual void debug_notify(mir_process& from, int32_t kind, int32_t value, std::string_view text) = 0;
};

/// The layout of the debugger's windows, which the runtime's user keeps in a file.
struct Layout {
    int32_t frame_lines = 37, stack_lines = 20, frame_columns = 90, stack_columns = 90, split_rows = 11;
    int32_t separate_stack = 1;
};

/// What all debugged processes of the runtime share.
struct Debugger {
    DebuggerScreen* screen = nullptr;  // the gate: without it only a remote debugger comes in
    DebugNotifier* notifier = nullptr;
    History history;
    Layout layout;
    bool layout_loaded = false;
    DebugState* current_state = nullptr;
    bool printing_table = false;
    int32_t print_depth = 0;
};

Debugger& the_debugger();

/// A zeroed block in the pool of the current debugged process, in the colour that memory reports give the debugger;
/// mal_free takes it back. Null without a current process.
void* debug_alloc(size_t size);

/// The process's place in the debugger. It goes with the process's record, and takes the layout with it.
class DebugHold final : public ProcessDebugger, public ProcessExtension {
public:
    static constexpr CleanUp kCleanUp = CleanUp::kDebugger;

    explicit DebugHold(mir_process& process);
    ~DebugHold() override;

    void debug_line(int32_t line, std::string_view source) override;
    void function_prepared() override;
    void before_builtin() override;
    void debug_reset_step() override;
    bool needs_lines() const override;
    bool has_breakpoint(int32_t line, std::string_view source) const override;
    bool active() const override { return record_ != nullptr; }
    void object_attached(oic_instance& instance) override;
    void child_started(mir_process& child) override;
    std::optional<int32_t> window_group() const override;
    std::optional<int32_t> group_for_children() const override;
    int32_t window() const override { return record_ ? record_->debugger_window : 0; }
    std::optional<ResumePoint> take_return_point() override;

    mir_process& process() const { return process_; }
    DebugRecord* record() const { return record_.get(); }
    /// Makes the record; false when there is one.
    bool create_record();

private:
    mir_process& process_;
    std::unique_ptr<DebugRecord> record_;
    mutable size_t instances_seen_ = 0;
    mutable bool has_lines_ = false;
    mutable size_t instances_scanned_ = 0;
    mutable bool has_several_sources_ = false;
};

/// After a breakpoint of the state has been set or deleted: its process's traces stop where it has one now.
void debug_breaks_changed(DebugState& state);

/// Gives every process that the runtime makes from now on a hold, and lets the terminal debugger in through `screen`
/// (null when there is no display). The runtime calls this once, before its first process.
void plug_in_debugger(DebuggerScreen* screen);

/// The hold of a process, if it has one.
DebugHold* hold_of(const mir_process& process);
DebugRecord* record_of(const mir_process& process);
/// That of the current process.
DebugRecord* current_record();

/// 1 when it made the process's record, 0 when there was one. With `remote` the record is kRemote, and "attached"
/// goes out.
int debug_attach_notify(mir_process& process, bool remote);

/// Sends a notification from the process of the current state, when that is remote-debugged.
void debug_notify(int32_t kind, int32_t value, std::string_view text);

/// What the debugged process's interpreter works on: its own state, whether current or not.
mir_interp_state& debug_process_state(mir_process& process);

}  // namespace tarv::debugger
