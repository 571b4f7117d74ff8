#include "vm/process/kelm.h"

#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/events/event_queues.h"
#include "vm/machine.h"
#include "vm/process/scheduler.h"

namespace tarv {
namespace {

constexpr std::string_view kShutdown = "kelm.shutdown";

enum class MaskCheck : bool { kNo, kYes };

bool listens_to(const mir_process& process, std::string_view mask) {
    return std::ranges::find(process.kelm_masks, mask) != process.kelm_masks.end();
}

void trace_delivery(const mir_process& receiver, const KelmLetter& letter) {
    trace_print("send_kelm %d to %d %s '%.*s' mask '%s'\n", letter.sender, receiver.pid,
                letter.event ? "include event" : "", static_cast<int>(letter.data.size()), letter.data.data(),
                letter.mask.empty() ? "null" : std::string(letter.mask).c_str());
}

/// Returns the receiver's id, or 0 when it does not take the message.
int32_t kelm_deliver(mir_process& receiver, const KelmLetter& letter, MaskCheck check = MaskCheck::kYes) {
    if (receiver.state == ProcessState::kTerm) return 0;
    if (check == MaskCheck::kYes && !letter.mask.empty() && !listens_to(receiver, letter.mask)) return 0;
    if (letter.event) ds_post_event({letter.event->kind, receiver.pid, letter.event->data});
    receiver.messages.kelm_queue_append(
        {std::string(letter.data), std::string(letter.mask), letter.sender, letter.type});
    if (debug_on(dbg::kProcessActions)) trace_delivery(receiver, letter);
    if ((receiver.cpu.flags & CPU_WAIT_KELM) && selects_type(receiver.kelm_wait_type, letter.type)) {
        make_running(receiver);
    }
    return receiver.pid;
}

int32_t deliver_to_listeners(const KelmLetter& letter) {
    int32_t last = 0;
    for (mir_process* process : living_processes()) {
        if (kelm_deliver(*process, letter) != 0) last = process->pid;
    }
    return last;
}

int32_t deliver_to_new_listener(const KelmLetter& letter) {
    kelm_mask_entry* const entry = machine().kelm_masks.kelm_mask_find(letter.mask);
    mir_process* const process = entry ? kelm_mask_start(*entry) : nullptr;
    return process ? kelm_deliver(*process, letter, MaskCheck::kNo) : 0;
}

KelmLetter announcement(const mir_process& sender, std::string_view text, std::string_view mask) {
    return {.data = text, .mask = mask, .sender = sender.pid, .event = kelm_event(sender.pid)};
}

}  // namespace

DsEvent kelm_event(int32_t sender, event_array values) {
    values[0] = DsNbucketMessage;
    values[1] = sender;
    DsEvent event;
    event_copy(values, event);
    return event;
}

int32_t send_kelm(const KelmLetter& letter, int32_t receiver) {
    if (receiver != 0) {
        mir_process* const process = find_process(receiver);
        return process ? kelm_deliver(*process, letter) : 0;
    }
    if (letter.mask.empty()) return 0;
    const int32_t last = deliver_to_listeners(letter);
    return last != 0 ? last : deliver_to_new_listener(letter);
}

void kelm_add_mask(mir_process& process, std::string_view mask) {
    mask = mask.substr(0, kMaxMaskName);
    if (mask.empty() || listens_to(process, mask)) return;
    const std::string& added = process.kelm_masks.emplace_back(mask);
    if (debug_on(dbg::kProcessActions)) trace_print("kelm_add_mask '%s' for process %d\n", added.c_str(), process.pid);
}

void kelm_delete_mask(mir_process& process, std::string_view mask) {
    if (std::erase(process.kelm_masks, mask) > 0 && debug_on(dbg::kProcessActions)) {
        trace_print("kelm_delete_mask '%s' for process %d\n", std::string(mask).c_str(), process.pid);
    }
}

void process_startup_events(mir_process& process, mir_process& creator) {
    kelm_deliver(creator, announcement(process, "startup.child", "kelm.startup.child"));
    deliver_to_listeners(announcement(process, "startup", "kelm.startup"));
}

void kelm_exit_events(const mir_process& process) {
    const std::string suffix = process.exit_text ? ' ' + *process.exit_text : "";
    if (mir_process* const parent = find_process(process.parent)) {
        kelm_deliver(*parent, announcement(process, "exit.child" + suffix, "kelm.exit.child"));
    }
    deliver_to_listeners(announcement(process, "exit" + suffix, "kelm.exit"));
}

void kelm_shutdown_events(const mir_process& process) {
    const std::vector<mir_process*> others = living_processes();
    if (!std::ranges::all_of(others, [](const mir_process* other) { return listens_to(*other, kShutdown); })) return;
    for (mir_process* other : others) kelm_deliver(*other, announcement(process, kShutdown, {}));
}

void kelm_include_event(std::string_view subject, std::string_view text) {
    const mir_process* const sender = current_process();
    if (sender)
        deliver_to_listeners(announcement(*sender, std::string(subject).append(":").append(text), "vekta.message"));
}

}  // namespace tarv
