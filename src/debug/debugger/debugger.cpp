#include "debug/debugger/debugger.h"

#include "debug/debugger/breakpoints.h"
#include "debug/debugger/entries.h"
#include "debug/debugger/source_view.h"
#include "debug/debugger/stepping.h"
#include "memory/allocator.h"
#include "memory/pool_resource.h"
#include "object/object_file.h"
#include "vm/fast/fast_loop.h"
#include "vm/machine.h"
#include "vm/objects/instance.h"
#include "vm/settings.h"

namespace tarv::debugger {
namespace {

constexpr int32_t kAttached = 10;
constexpr int32_t kObjectAttached = 60;  // a used object was attached for a call into it

bool has_lines(const oic_instance& instance) {
    return instance.object->file.header.has(object::object_flag::kDebug);
}

/// Whether the line markers of the objects name more than one source, each source by its own text.
bool names_several_sources(const mir_process& process) {
    const char* first = nullptr;
    return std::any_of(process.instances.begin(), process.instances.end(), [&](const auto& instance) {
        return instance->object &&
               debug_find_line_marker(*instance, 0, UINT32_MAX, [&](uint32_t, std::string_view source) {
                   if (!first) first = source.data();
                   return source.data() != first;
               });
    });
}

/// Gives each new process a hold while the terminal debugger can come in, or its creator is debugged remotely.
class HoldMaker final : public ProcessObserver {
public:
    void process_created(mir_process& process, mir_process& /*creator*/) override {
        if (the_debugger().screen && settings().disable_debugger == 0) process.extension<DebugHold>();
    }
};

}  // namespace

Debugger& the_debugger() {
    static Debugger debugger;
    return debugger;
}

void* debug_alloc(size_t size) {
    const DebugState* const state = the_debugger().current_state;
    if (!state) return nullptr;
    return mal_allocater_c(static_cast<int>(PoolColour::kDebug), static_cast<int64_t>(std::max<size_t>(size, 1)),
                           kMalById | kMalHeader | kMalZero, state->process->pool.id());
}

void plug_in_debugger(DebuggerScreen* screen) {
    static HoldMaker maker;
    the_debugger().screen = screen;
    std::vector<ProcessObserver*>& observers = ports().observers;
    if (std::find(observers.begin(), observers.end(), &maker) == observers.end()) observers.push_back(&maker);
}

DebugHold::DebugHold(mir_process& process) : process_(process) {
    process_.debugger = this;
}

DebugHold::~DebugHold() {
    if (record_) {
        if (!record_->remote() && record_->message_window != 0) debug_layout_save(*record_);
        if (record_->own_group && the_debugger().screen)
            the_debugger().screen->destroy_group(process_, record_->window_group);
        if (the_debugger().current_state == &record_->state) the_debugger().current_state = nullptr;
    }
    process_.debugger = nullptr;
}

bool DebugHold::create_record() {
    if (record_) return false;
    record_ = std::make_unique<DebugRecord>();
    record_->state.process = &process_;
    record_->state.memory = std::make_unique<PoolResource>(process_.pool.id(), PoolResource::Kind::kBlocks,
                                                           static_cast<int>(PoolColour::kDebug));
    record_->window_group = process_.group;
    return true;
}

void DebugHold::debug_line(int32_t line, std::string_view source) {
    debugger::debug_line(*this, line, source);
}

void DebugHold::function_prepared() {
    if (record_) debug_check_conditions(*record_);
}

void DebugHold::before_builtin() {
    if (record_ && record_->trap) debug_reset_step();
}

void DebugHold::debug_reset_step() {
    if (!record_) return;
    record_->step_count = 0;
    record_->frame_limit.reset();
}

bool DebugHold::needs_lines() const {
    if (!record_) {
        if (process_.instances.size() != instances_seen_) {
            instances_seen_ = process_.instances.size();
            has_lines_ = std::any_of(process_.instances.begin(), process_.instances.end(),
                                     [](const auto& instance) { return has_lines(*instance); });
        }
        return has_lines_;
    }
    // A process that the debugger has stopped comes back to it at the same line, to go on from there. Breakpoints
    // are for traces to stop at; one that waits for its source must see the source come.
    const DebugRecord& record = *record_;
    if (record.has(kStopped) || (process_.cpu.flags & CPU_RE_ENTRY)) return true;
    if (record.step_count >= 0 || record.trap || record.slowdown > 0) return true;
    if (record.state.entry_count > 0 || !record.state.pending.empty()) return true;
    if (record.history && (*record.history)[0].starts_with("CC")) return true;
    // Each line of another source than the one before it shows that source from its top.
    if (process_.instances.size() != instances_scanned_) {
        instances_scanned_ = process_.instances.size();
        has_several_sources_ = names_several_sources(process_);
    }
    return has_several_sources_;
}

bool DebugHold::has_breakpoint(int32_t line, std::string_view source) const {
    if (!record_ || record_->state.break_count == 0 || line < 0) return false;
    const auto found = record_->state.objects.find(source);
    return found != record_->state.objects.end() && found->second->has_break(static_cast<uint32_t>(line));
}

void debug_breaks_changed(DebugState& state) {
    if (state.process) forget_traces(*state.process);
}

void DebugHold::object_attached(oic_instance& instance) {
    if (!record_ || !record_->remote() || !the_debugger().notifier) return;
    the_debugger().notifier->debug_notify(process_, kObjectAttached, instance.instance_number, instance.name());
}

void DebugHold::child_started(mir_process& child) {
    if (record_ && record_->remote()) debug_attach_notify(child, true);
}

std::optional<int32_t> DebugHold::window_group() const {
    if (!record_ || record_->window_group == process_.group) return std::nullopt;
    return record_->window_group;
}

std::optional<int32_t> DebugHold::group_for_children() const {
    // The children of a process that the debugger has come to are shown in its window, and so belong to its group.
    return window_group();
}

std::optional<ResumePoint> DebugHold::take_return_point() {
    if (!record_ || !record_->stop_point) return std::nullopt;
    // The process comes back to the debugger at the line of its last stop.
    debug_reset_step();
    return record_->stop_point;
}

DebugHold* hold_of(const mir_process& process) {
    return static_cast<DebugHold*>(process.extensions.find<DebugHold>());
}

DebugRecord* record_of(const mir_process& process) {
    DebugHold* const hold = hold_of(process);
    return hold ? hold->record() : nullptr;
}

DebugRecord* current_record() {
    mir_process* const process = current_process();
    return process ? record_of(*process) : nullptr;
}

int debug_attach_notify(mir_process& process, bool remote) {
    DebugHold& hold = process.extension<DebugHold>();
    if (!hold.create_record()) return 0;
    if (remote) {
        hold.record()->flags |= kRemote;
        the_debugger().current_state = &hold.record()->state;
        debug_notify(kAttached, 1, "attached");
    }
    return 1;
}

void debug_notify(int32_t kind, int32_t value, std::string_view text) {
    DebugState* const state = the_debugger().current_state;
    if (!state || !state->process || !the_debugger().notifier) return;
    const DebugRecord* const record = record_of(*state->process);
    if (!record || !record->remote()) return;
    the_debugger().notifier->debug_notify(*state->process, kind, value, text);
}

mir_interp_state& debug_process_state(mir_process& process) {
    return process.cpu;
}

}  // namespace tarv::debugger
