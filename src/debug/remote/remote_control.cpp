#include "debug/remote/remote_control.h"

#include <algorithm>

#include "debug/debugger/breakpoints.h"
#include "debug/debugger/debugger.h"
#include "util/strings.h"
#include "vm/objects/instance.h"
#include "vm/process/kelm.h"

namespace tarv::debugger {
namespace {

enum NotificationWord : size_t { kKindWord = 2, kValueWord = 3 };

/// Sends each notification from the debugged process to every process that listens to "kelm.debug".
class KelmNotifier final : public DebugNotifier {
public:
    void debug_notify(mir_process& from, int32_t kind, int32_t value, std::string_view text) override {
        const CurrentProcessScope as_sender(from);
        event_array words{};
        words[kKindWord] = kind;
        words[kValueWord] = value;
        // The text goes as far as a terminator, as a C string would.
        const std::string_view data = text.substr(0, text.find('\0'));
        send_kelm(
            {.data = data, .mask = kDebugMask, .sender = from.pid, .type = 0, .event = kelm_event(from.pid, words)}, 0);
    }
};

}  // namespace

void plug_in_remote_debugger() {
    static KelmNotifier notifier;
    the_debugger().notifier = &notifier;
}

DebugState* debug_state_of_target(const mir_process& process) {
    DebugRecord* const record = record_of(process);
    return record ? &record->state : nullptr;
}

int debug_walk_external_symbols(const mir_process& process, const std::function<int(mir_symbol& symbol)>& visit) {
    const SymbolsByName& globals = process.globals.by_name();
    std::vector<std::pair<std::string_view, mir_symbol*>> symbols(globals.begin(), globals.end());
    std::ranges::sort(symbols, {}, &std::pair<std::string_view, mir_symbol*>::first);
    for (const auto& [name, symbol] : symbols) {
        if (symbol && visit(*symbol) == 0) return 0;
    }
    return 1;
}

mir_process* debug_use_process(mir_process* process) {
    DebugState* const previous = the_debugger().current_state;
    the_debugger().current_state = process ? debug_state_of_target(*process) : nullptr;
    return previous ? previous->process : nullptr;
}

DebugRecord* remote_record(const mir_process& process) {
    DebugRecord* const record = record_of(process);
    return record && record->remote() ? record : nullptr;
}

TargetScope::TargetScope(mir_process& target) : current_(target), previous_state_(the_debugger().current_state) {
    debug_use_process(&target);
}

TargetScope::~TargetScope() {
    the_debugger().current_state = previous_state_;
}

oic_instance* debug_find_object(const mir_process& process, std::string_view object_name) {
    for (const std::unique_ptr<oic_instance>& instance : process.instances) {
        if (instance->object && instance->name() == object_name) return instance.get();
    }
    return nullptr;
}

mir_symbol* debug_target_symbol(const mir_process& process, std::string_view object_name,
                                std::string_view function_name, std::string_view symbol_name) {
    const oic_instance* const instance = debug_find_object(process, object_name);
    if (!instance) return nullptr;
    const auto in_object = [&](std::string_view name) -> mir_symbol* {
        const auto found = instance->local_names.find(name);
        return found == instance->local_names.end() ? nullptr : found->second;
    };
    if (!function_name.empty()) {
        const bool has_function =
            std::any_of(instance->functions.begin(), instance->functions.end(), [&](const FunctionEntry& function) {
                return !function.external && function.routine && function.name == function_name;
            });
        if (has_function) {
            const std::string local = std::string(function_name).append(".").append(symbol_name);
            if (mir_symbol* const found = in_object(local)) return found;
        }
    }
    if (mir_symbol* const found = in_object(symbol_name)) return found;
    return process.globals.find(symbol_name);
}

DebugObject* debug_known_object(std::string_view object_name) {
    DebugState* const state = the_debugger().current_state;
    if (!state) return nullptr;
    const auto found = state->objects.find(object_name);
    return found == state->objects.end() ? nullptr : found->second.get();
}

int32_t debug_break_set_by_name(std::string_view object_name, uint32_t line) {
    if (DebugObject* const object = debug_known_object(object_name)) return debug_break_set(*object, line);
    debug_pending_add(object_name, line);
    return 4;
}

int32_t debug_break_delete_by_name(std::string_view object_name, uint32_t line) {
    if (DebugObject* const object = debug_known_object(object_name)) return debug_break_delete(line, *object, false);
    return debug_pending_cancel(object_name, line) ? 4 : 3;
}

int32_t debug_break_toggle_by_name(std::string_view object_name, uint32_t line) {
    if (DebugObject* const object = debug_known_object(object_name)) return debug_break_toggle(*object, line);
    if (!debug_pending_cancel(object_name, line)) debug_pending_add(object_name, line);
    return 4;
}

}  // namespace tarv::debugger
