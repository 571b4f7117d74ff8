/*
 * Gives programs the queue and static-method calls of the Java bridge. The queue calls other than
 * the one that makes a queue turn an id into a shared pointer, which keeps the queue alive for the
 * whole call even if it leaves the list meanwhile. They then check their arguments, call the queue
 * functions and translate the internal results into the codes that a program sees. The
 * static-method calls all pass to one function with different flags. A table binds each name to
 * its handler, signature and help text, and is handed out as one family.
 */
#include "builtins/java/java_builtins.h"

#include <algorithm>

#include "builtins/java/java_process.h"
#include "builtins/java/jvm_bridge.h"
#include "builtins/java/static_methods.h"
#include "vm/builtin.h"
#include "vm/trace_lines.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

// Also the answer when a new queue could not be made.
constexpr int32_t kNoSuchQueue = -4;
constexpr int32_t kRefused = -5;
/// The most characters of a header that a program puts.
constexpr size_t kMaxPutHeader = 1022;

// Null for an unknown id, and for any id before the bridge has started, so each caller has to test
// the result before using it.
JavaQueuePtr queue_arg(BuiltinCall& call) {
    return lookupJavaQueueById(call.long_arg(0));
}

// The start check comes first, and its negative code goes back unchanged, so a program can tell a
// JVM that did not start from a queue that could not be made.
BuiltinResult new_queue(BuiltinCall& call) {
    if (const int32_t started = checkForJvmIsRunning(); started < 0) return call.return_long(started);
    mir_process& process = call.process();
    const JavaQueuePtr queue = createJavaQueue(process.pid);
    if (!queue) return call.return_long(kNoSuchQueue);
    // Called for its effect, as the result is dropped: the destructor of JavaProcess is what
    // destroys the queues of an ending process.
    process.extension<JavaProcess>();
    return call.return_long(queue->id);
}

BuiltinResult destroy_queue(BuiltinCall& call) {
    const int32_t id = call.long_arg(0);
    java_trace("java_destroy_queue %d\n", id);
    const JavaQueuePtr queue = lookupJavaQueueById(id);
    if (!queue) {
        java_trace("Specified queue %d not found\n", id);
        return call.return_long(kNoSuchQueue);
    }
    if (destroyJavaQueue(queue) != 0) {
        java_trace("Unable to destroy queue %d\n", id);
        return call.return_long(kRefused);
    }
    return call.return_long(0);
}

BuiltinResult install_listener(BuiltinCall& call) {
    const JavaQueuePtr queue = queue_arg(call);
    if (!queue) return call.return_long(kNoSuchQueue);
    mir_process& process = call.process();
    if (installTelvListenerOnJavaQueue(queue, process.pid, call.long_arg_or(1, 1), JAVA_LISTEN_EVENTS) != 0) {
        return call.return_long(kRefused);
    }
    // Needed here as well as in new_queue: a process may listen on a queue that another one made,
    // and its listener has to go when it ends.
    process.extension<JavaProcess>();
    return call.return_long(0);
}

BuiltinResult uninstall_listener(BuiltinCall& call) {
    const JavaQueuePtr queue = queue_arg(call);
    if (!queue) return call.return_long(kNoSuchQueue);
    // The three reasons for a refusal, -1, -2 and -3, become the one code -5.
    return call.return_long(uninstallTelvListenerOnJavaQueue(queue, call.process().pid) == 0 ? 0 : kRefused);
}

BuiltinResult put_bucket(BuiltinCall& call) {
    const JavaQueuePtr queue = queue_arg(call);
    if (!queue) return call.return_long(kNoSuchQueue);
    mir_symbol& text = call.arg(1);
    if (!require_storage(text, "java.put.bucket")) return call.return_long(kRefused);
    const std::string_view whole = get_sval(text);
    // A negative length counts as 0 and a length beyond the text as the whole text: of a body of
    // 10 bytes, length 4 puts 4, length 50 puts 10 and length -3 puts none.
    const size_t length = std::min<size_t>(whole.size(), static_cast<size_t>(std::max(call.long_arg(2), 0)));
    std::optional<std::string> header;
    // A header that is left out goes on as null and not as an empty text. The difference matters
    // for an empty body, which is refused without a header but accepted with one, even an empty
    // one.
    if (call.has_arg(3)) header = get_bounded_text(call.arg(3), kMaxPutHeader, kCutSilently);
    const int put = putJavaQueueBucketMembers(queue, whole.substr(0, length), header ? &*header : nullptr);
    // Moves the put's codes below those used above: -1 becomes -6, and -4, a full queue, becomes
    // -9.
    return call.return_long(put < 0 ? put - 5 : put);
}

BuiltinResult get_bucket(BuiltinCall& call) {
    const JavaQueuePtr queue = queue_arg(call);
    if (!queue) return call.return_long(-1);
    const std::span<char> storage = call.buffer_arg(1);
    if (call.failed()) return BuiltinResult::kFailed;
    // Only a variable without any storage ends here, before a bucket is taken. Storage of length 0
    // goes on, and the call then takes a bucket and copies nothing.
    if (storage.empty() && !call.arg(1).contents) return call.return_long(-2);
    // The smaller of the storage and the asked length. The bucket leaves its queue whole, so with
    // a body of 100 bytes, storage of 50 and length 10, the call returns 10 and the other 90 bytes
    // are lost.
    const size_t room = std::min<size_t>(storage.size(), static_cast<size_t>(std::max(call.long_arg(2), 0)));
    std::string header;
    const int copied = getJavaQueueBucketMembers(queue, storage.first(room), call.has_arg(3) ? &header : nullptr);
    // Buckets that still wait when the JVM goes can be taken as before; -1 appears only once the
    // queue is empty.
    if (copied == -2) return call.return_long(queue->jvm_gone ? -1 : -4);
    mlsym_propagate_write(call.arg(1));
    if (call.has_arg(3)) call.put_string(3, header);
    return call.return_long(copied);
}

BuiltinResult lookup_queue(BuiltinCall& call) {
    const JavaQueuePtr queue = queue_arg(call);
    if (!queue) return call.return_long(-1);
    std::string header;
    // Unlike java.get.bucket, an empty queue gives -4 here even after the JVM has gone. A result
    // of 0 is a waiting bucket with an empty body.
    const int length = lookupJavaQueue(queue, call.has_arg(1) ? &header : nullptr);
    if (length == -2) return call.return_long(-4);
    if (call.has_arg(1)) call.put_string(1, header);
    return call.return_long(length);
}

// The first flag is set for the two forms that wait for a result, the second only for the one that
// does not let the JVM run methods side by side.
BuiltinResult execute(BuiltinCall& call) {
    return java_exec_method(call, false, false);
}

BuiltinResult execute_sync(BuiltinCall& call) {
    return java_exec_method(call, true, true);
}

BuiltinResult execute_async(BuiltinCall& call) {
    return java_exec_method(call, true, false);
}

// Brackets in a signature mark the arguments that the handlers read with has_arg or long_arg_or; a
// change to one needs the same change to the other.
constexpr builtin_entry kJavaBuiltins[] = {
    {"java.new.queue", new_queue, "long ()",
     "Starts the JVM at the first call and makes a queue of the calling process. Its id; the JVM's failed start code "
     "(-2, or -7 for a missing JVM_OPTIONS_FILE), or -4 when no queue could be made."},
    {"java.destroy.queue", destroy_queue, "long (long queue)",
     "Destroys a queue and its buckets, whoever owns it. 0; -4 no such queue; -5 not destroyed."},
    {"java.install.listener", install_listener, "long (long queue, [long owner])",
     "Makes the calling process the listener of a queue: each bucket becomes a DsNchannelEvent with the queue and the "
     "body length (-1 once the JVM has gone). With owner 1, the default, the queue goes when the process ends. 0; -4 "
     "no such queue; -5 refused because another kind of listener is there."},
    {"java.uninstall.listener", uninstall_listener, "long (long queue)",
     "Removes the calling process's listener. 0; -4 no such queue; -5 refused: no listener, the JVM's or another "
     "process's."},
    {"java.put.bucket", put_bucket, "long (long queue, const string body(), long length, [const string header()])",
     "Puts a bucket of the first `length` bytes of the body and an optional header of up to 1,022 characters; a JVM "
     "that listens is sent it at once. 0; -4 no such queue; -5 the body could not be read; -6 an empty bucket, or "
     "one that could not be sent; -9 the queue is full."},
    {"java.get.bucket", get_bucket, "long (long queue, ref string body(), long length, [ref string header()])",
     "Takes the oldest bucket and copies at most `length` bytes of its body into the variable and its header into "
     "the last one. The bytes copied; -1 no such queue, or none after the JVM has gone; -2 no storage; -4 empty."},
    {"java.lookup.queue", lookup_queue, "long (long queue, [ref string header()])",
     "The body length of the oldest bucket, which stays, and its header. -1 no such queue; -4 empty."},
    {"java.execute.static.method", execute, "long (const string class(), const string method(), ...)",
     "Has the JVM run a public static method with LONG, DOUBLE and STRING arguments and arrays of them, without "
     "waiting. 0 when the call was queued; the JVM's start code; -4 for an argument of another type or a call that "
     "could not be queued."},
    {"java.execute.static.method.sync", execute_sync, "long (const string class(), const string method(), ...)",
     "As java.execute.static.method, and waits for the method's int result, which it returns: -1 also when Java could "
     "not run the method, whose reason is logged, or when the JVM goes first."},
    {"java.execute.static.method.async", execute_async, "long (const string class(), const string method(), ...)",
     "As java.execute.static.method.sync, but the JVM may run the method beside others."},
};

}  // namespace

BuiltinFamily java_builtins() {
    return {"java", kJavaBuiltins};
}

}  // namespace tarv::builtins
