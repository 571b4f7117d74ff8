#include "vm/messages.h"
#include "builtins/process/common.h"
#include "builtins/process/families.h"
#include "vm/machine.h"
#include "vm/process/kelm.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kNobody = -1;

/// The receiver's id, or kNobody.
int32_t send_bucket_for(BuiltinCall& call, const char* traced_as) {
    mir_process* const receiver = process_arg(call, 0);
    if (!receiver) return kNobody;
    receiver->buckets.kelm_queue_append({std::string(call.string_arg(1)), {}, call.process().pid});
    if (actions_are_traced()) trace_print("%s %d to %d\n", traced_as, call.process().pid, receiver->pid);
    if ((receiver->cpu.flags & CPU_WAIT_BUCKET) && receiver->state != ProcessState::kTerm) make_running(*receiver);
    return receiver->pid;
}

/// Puts its sender in the first argument. Without a bucket, the caller is marked as waiting for one.
std::optional<KelmMessage> take_bucket(BuiltinCall& call, const char* traced_as) {
    mir_process& caller = call.process();
    std::optional<KelmMessage> bucket = caller.buckets.kelm_queue_take(0);
    caller.cpu.flags = bucket ? caller.cpu.flags & ~CPU_WAIT_BUCKET : caller.cpu.flags | CPU_WAIT_BUCKET;
    if (!bucket) {
        if (!call.is_reentry()) profile_wait_begins(caller, ProfileWaitKind::kInterprocess);
        return std::nullopt;
    }
    if (call.is_reentry()) {
        profile_wait_ends_with(caller, ProfileWaitKind::kInterprocess, "3GL bucket", "bucket", bucket->sender);
    }
    if (actions_are_traced()) trace_print("%s %d from %d\n", traced_as, caller.pid, bucket->sender);
    call.put_long(0, bucket->sender);
    return bucket;
}

BuiltinResult send_bucket(BuiltinCall& call) {
    return call.return_long(send_bucket_for(call, "send_bucket"));
}

BuiltinResult receive_bucket(BuiltinCall& call) {
    const std::optional<KelmMessage> bucket = take_bucket(call, "receive_bucket");
    return bucket ? call.return_string(bucket->data) : sleep_and_repeat(call);
}

BuiltinResult send_wait(BuiltinCall& call) {
    if (!call.is_reentry() && send_bucket_for(call, "send_wait send") == kNobody) return call.return_long(kNobody);
    return take_bucket(call, "send_wait receive") ? call.return_long(0) : sleep_and_repeat(call);
}

std::string mask_arg(BuiltinCall& call, int index) {
    return get_bounded_text(call.arg(index), kMaxMaskName, kCutSilently);
}

DsEvent event_arg(BuiltinCall& call, int index) {
    const std::span<const int32_t> given = call.longs_arg(index);
    event_array values{};
    std::copy_n(given.begin(), std::min(given.size(), values.size()), values.begin());
    return kelm_event(call.process().pid, values);
}

BuiltinResult kelm_send(BuiltinCall& call) {
    const mir_symbol& type = call.arg(1);
    if (!type.has(sym::LONG)) return call.return_long(0);
    if (type.has(sym::ARRAY) && type.dims != 1) return call.fail("%s", mr_text(MR_TYPEMIS));

    const std::string mask = mask_arg(call, 2);
    KelmLetter letter{.data = call.string_arg(0), .mask = mask, .sender = call.process().pid};
    if (call.has_arg(4)) {
        if (call.arg(0).has(sym::STRING)) mir_clean_dirty(call.arg(0));
        letter.data = get_sval(call.arg(0)).substr(0, std::max(call.long_arg(4), 0));
    }
    if (type.has(sym::ARRAY)) {
        letter.event = event_arg(call, 1);
    } else {
        letter.type = get_lval(type);
    }
    return call.failed() ? BuiltinResult::kFailed : call.return_long(send_kelm(letter, call.long_arg(3)));
}

void trace_receipt(const char* verb, const mir_process& receiver, const KelmMessage& message) {
    if (!actions_are_traced()) return;
    trace_print("%s_kelm %d from %d '%s' mask '%s'\n", verb, receiver.pid, message.sender, message.data.c_str(),
                message.mask.c_str());
}

/// The selector is in that argument, and whether not to wait in the next. Nothing when the caller has to wait; when it
/// does not want to, an empty message from kNobody.
std::optional<KelmMessage> take_message(BuiltinCall& call, int selector_index) {
    mir_process& caller = call.process();
    const int32_t selector = call.long_arg_or(selector_index, 0);
    std::optional<KelmMessage> message = caller.messages.kelm_queue_take(selector);
    caller.cpu.flags &= ~CPU_WAIT_KELM;
    if (message) {
        trace_receipt("receive", caller, *message);
        if (call.is_reentry()) {
            profile_wait_ends_with(caller, ProfileWaitKind::kInterprocess, "3GL kelm", "kelm", message->sender,
                                   message->mask);
        }
    } else if (call.long_arg_or(selector_index + 1, 0) != 0) {
        message.emplace().sender = kNobody;
    } else {
        caller.cpu.flags |= CPU_WAIT_KELM;
        caller.kelm_wait_type = selector;
        if (!call.is_reentry()) profile_wait_begins(caller, ProfileWaitKind::kInterprocess);
    }
    return message;
}

BuiltinResult return_message(BuiltinCall& call, const KelmMessage& message, int mask_index) {
    if (call.has_arg(0)) call.put_long(0, message.sender);
    if (call.has_arg(mask_index)) call.put_string(mask_index, message.mask);
    return call.return_string(up_to_nul(message.data));
}

BuiltinResult kelm_peek(BuiltinCall& call) {
    const KelmMessage* const message = call.process().messages.peek(call.long_arg_or(0, 0));
    if (message) trace_receipt("peek", call.process(), *message);
    return return_message(call, message ? *message : KelmMessage{{}, {}, kNobody}, 1);
}

BuiltinResult kelm_receive(BuiltinCall& call) {
    const std::optional<KelmMessage> message = take_message(call, 0);
    return message ? return_message(call, *message, 2) : sleep_and_repeat(call);
}

BuiltinResult kelm_receive_buffer(BuiltinCall& call) {
    const std::span<char> buffer = call.buffer_arg(0);
    if (call.failed()) return BuiltinResult::kFailed;
    const std::optional<KelmMessage> message = take_message(call, 2);
    if (!message) return sleep_and_repeat(call);

    const size_t copied = message->data.copy(buffer.data(), buffer.size());
    std::ranges::fill(buffer.subspan(copied), call.arg(0).has(sym::FIXED) ? ' ' : '\0');
    mlsym_propagate_write(call.arg(0));
    call.put_long(1, static_cast<int32_t>(copied));
    if (call.has_arg(4)) call.put_string(4, message->mask);
    return call.return_long(message->sender);
}

template <void (*kChange)(mir_process&, std::string_view)>
BuiltinResult change_masks(BuiltinCall& call) {
    mir_process* const process = call.has_arg(1) ? process_arg(call, 1) : &call.process();
    if (process) kChange(*process, mask_arg(call, 0));
    return call.return_long(0);
}

BuiltinResult kelm_init(BuiltinCall& call) {
    machine().kelm_masks.kelm_init();
    return call.return_nothing();
}

BuiltinResult user_sessions_init(BuiltinCall& call) {
    if (std::exchange(machine().user_sessions_started, true)) return call.return_nothing();
    if (actions_are_traced()) {
        trace_print("user.sessions.init: called by program %s\n", call.process().program_name.c_str());
    }
    if (DisplayPort* const display = ports().display) display->execute_session_file(call.process());
    return call.return_nothing();
}

constexpr builtin_entry kMessageBuiltins[] = {
    {"receive.bucket$", receive_bucket, "[string] (ref long sender)",
     "Takes the first text that another process sent this one with send.bucket, sleeping until one comes; the sender's "
     "id goes into the variable."},
    {"send.bucket", send_bucket, "[long] (long process, const string text())",
     "send.bucket(process, text) sends the text (at most 16,384 characters) to the process and wakes it when it waits "
     "for one; the id, or -1 for an unknown process."},
    {"send.wait", send_wait, "[long] (ref long process, const string text())",
     "send.wait(process, text) sends the text as send.bucket does and sleeps until a text comes for this process; 0, "
     "or -1 for an unknown receiver."},
    {"kelm.send", kelm_send,
     "[long] (const string data(), void type.or.event, const string mask(), long receiver, [long length])",
     "kelm.send(data, type, mask, receiver, [length]) sends an inter-process message under the mask name to the "
     "receiver, or with receiver 0 to every process that has the mask; the (last) receiver's id, 0 when none."},
    {"kelm.peek$", kelm_peek, "string ([ref long sender, ref string mask()])",
     "The data of the first message that matches, left in the queue; the sender and mask go into the variables."},
    {"kelm.receive$", kelm_receive, "[string] ([ref long sender, long no.wait, ref string mask()])",
     "Takes the data of the first message that matches, waiting for one unless told not to; the sender and mask go "
     "into the variables."},
    {"kelm.receive.buffer", kelm_receive_buffer,
     "[long] (ref string buffer(), ref long length, [long selector, long no.wait, ref string mask()])",
     "As kelm.receive$, with the data and its length into the buffer and length; the sender's id."},
    {"kelm.add.mask", change_masks<kelm_add_mask>, "[long] (const string mask(), [long process])",
     "Lets this process (or the one given) receive messages of the mask; 0."},
    {"kelm.delete.mask", change_masks<kelm_delete_mask>, "[long] (const string mask(), [long process])",
     "Stops this process (or the one given) receiving messages of the mask; 0."},
    {"kelm.init", kelm_init, "void ()", "Once per runtime, starts the boot programs of the mask table."},
    {"user.sessions.init", user_sessions_init, "void ()", "Once per runtime, runs the user's session file."},
};

}  // namespace

BuiltinFamily process_message_builtins() {
    return {"messages between processes", kMessageBuiltins};
}

}  // namespace tarv::builtins
