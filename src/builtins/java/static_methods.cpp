/*
 * Sends static Java method calls to the JVM through a queue and turns the replies into the
 * built-in's LONG. A waiting call passes through java_exec_method more than once: the first pass
 * encodes and queues the call and suspends the process, and each repeat goes to take_reply, which
 * finishes or suspends again. The two sides meet in the list of waiting process numbers: suspend
 * enters a process, and wake_java_result_waiters takes it out and lets it run. The waker leaves
 * the reply of a living process on the return queue, because the process takes it from there
 * itself.
 */
#include "builtins/java/static_methods.h"

#include <algorithm>
#include <deque>

#include "builtins/java/java_process.h"
#include "builtins/java/jvm_bridge.h"
#include "builtins/java/method_call.h"
#include "builtins/process/common.h"
#include "vm/trace_lines.h"

namespace tarv::builtins {
namespace {

/// Of a reply, only this much of the body is read.
constexpr size_t kMaxReplyBody = 1024;

/// javaWaitingProcesses: the newest first.
std::deque<int32_t>& waiting_processes() {
    // Created at the first use and shared by all calls, so the built-in and the waker see the same
    // list.
    static std::deque<int32_t> waiting;
    return waiting;
}

void start_waiting(mir_process& process) {
    std::deque<int32_t>& waiting = waiting_processes();
    // A process comes here again after each wake-up that brought no reply; the search keeps it in
    // the list only once.
    if (std::ranges::find(waiting, process.pid) == waiting.end()) waiting.push_front(process.pid);
}

bool stop_waiting(int32_t pid) {
    // The erased count tells the caller whether the process was waiting at all.
    return std::erase(waiting_processes(), pid) != 0;
}

BuiltinResult suspend(BuiltinCall& call) {
    start_waiting(call.process());
    return sleep_and_repeat(call);
}

BuiltinResult finish(BuiltinCall& call, int32_t outcome) {
    mir_process& process = call.process();
    // The built-in is over for this process, so its next Java call must count as a new one and be
    // sent, not as a repeat that looks for a reply.
    process.cpu.flags &= ~CPU_RE_ENTRY;
    stop_waiting(process.pid);
    profile_wait_ends(process, ProfileWaitKind::kJavaCalls, "java calls", "java.execute.static.method",
                      "java.execute.static.method");
    return call.return_long(outcome);
}

BuiltinResult take_reply(BuiltinCall& call, bool synchronous) {
    java_trace(synchronous ? "java.execute.static.method: checking Synchronous result from java\n"
                           : "java.execute.static.method: checking Asynchronous result from java\n");
    const JavaQueuePtr replies = java_return_queue();
    const int32_t pid = call.process().pid;
    std::optional<JavaBucket> reply;
    if (replies) {
        // Matches by process number alone; replies for other processes stay on the queue for their
        // owners.
        reply =
            take_java_queue_bucket_if(replies, [&](const std::string& header) { return reply_process(header) == pid; });
    }
    if (reply) {
        const int32_t outcome = leading_long(std::string_view(reply->body).substr(0, kMaxReplyBody));
        java_trace("java.execute.static.method: got result (%d) from java\n", outcome);
        return finish(call, outcome);
    }
    // Tested only after the search, so a reply that came in before the JVM was lost is still
    // delivered.
    if (!replies || replies->jvm_gone) return finish(call, -1);
    // Both branches only trace; the process goes back to sleep either way.
    if (lookupJavaQueue(replies, nullptr) >= 0) {
        java_trace("bufProcId != proces_header->pid\n");
    } else {
        java_trace("lookupJavaQueue(execJavaReturnQueue, msgHeader) < 0\n");
    }
    return suspend(call);
}

}  // namespace

// A header "7:42" names process 42. The -1 for a header without a colon makes the waker drop that
// reply, since it looks up positive numbers only.
int32_t reply_process(const std::string& header) {
    const size_t colon = header.find(':');
    if (colon == std::string::npos) {
        java_trace("Wrong message header\n");
        return -1;
    }
    return leading_long(std::string_view(header).substr(colon + 1));
}

BuiltinResult java_exec_method(BuiltinCall& call, bool wait, bool synchronous) {
    // Must come before the sending code: on a repeat the call is already on its way, and going on
    // would queue it a second time.
    if (call.is_reentry() && wait) return take_reply(call, synchronous);
    if (const int32_t started = checkForJvmIsRunning(); started < 0) return call.return_long(started);
    const JavaQueuePtr replies = java_return_queue();
    if (wait && !replies) {
        java_trace("java_exec_method: waitForResult suppressed\n");
        // Without a return queue the call is still sent, but as one without a reply, and the
        // program gets 0 once it is queued.
        wait = false;
    }
    mir_process& process = call.process();
    std::optional<MethodReply> reply;
    if (wait) reply = MethodReply{.return_queue = replies->id, .process = process.pid, .synchronous = synchronous};
    std::optional<std::string> message;
    try {
        message = encode_method_call(call, reply);
    } catch (const std::bad_alloc&) {
        java_trace("Out of memory: method will not be executed\n");
        return call.return_long(-3);
    }
    // An error raised on the call itself goes before the -4 for arguments that cannot be encoded.
    if (call.failed()) return BuiltinResult::kFailed;
    if (!message) return call.return_long(-4);
    const JavaQueuePtr dispatch = java_dispatch_queue();
    if (!dispatch || putJavaQueueBucket(dispatch, JavaBucket{.body = std::move(*message)}) != 0) {
        return call.return_long(-4);
    }
    if (!wait) {
        java_trace("java.execute.static.method: not waiting for result value, assuming success\n");
        return call.return_long(0);
    }
    java_trace("java.execute.static.method: waiting for result (proc %d)\n", process.pid);
    process.extension<JavaProcess>();
    // Begun here and not in suspend, so that several sleeps for one reply count as one wait, which
    // finish ends.
    profile_wait_begins(process, ProfileWaitKind::kJavaCalls);
    return suspend(call);
}

void wake_java_result_waiters(const JavaQueuePtr& queue) {
    std::deque<int32_t>& waiting = waiting_processes();
    for (const std::string& header : java_queue_headers(queue)) {
        const int32_t pid = reply_process(header);
        mir_process* const process = pid > 0 ? find_process(pid) : nullptr;
        if (!process || process->state == ProcessState::kTerm) {
            java_trace("java.execute.static.method: dropping the result of process %d, which has gone\n", pid);
            (void)take_java_queue_bucket_if(queue, [&](const std::string& other) { return other == header; });
            continue;
        }
        // With two replies for one process, only the first finds it in the list; the second stays
        // queued, as does a reply for a process that is not waiting yet.
        if (!stop_waiting(pid)) continue;
        java_trace("java.execute.static.method: waking up process %d to check Java result\n", pid);
        if (process->state == ProcessState::kSleep) make_running(*process);
    }
    if (!queue->jvm_gone) return;
    java_trace("JVM gone!\n");
    // The shared list is emptied before the loop, which runs over its own copy. Each process woken
    // here repeats its call and gets -1 from take_reply unless its reply is still queued.
    for (const int32_t pid : std::deque<int32_t>(std::exchange(waiting, {}))) {
        mir_process* const process = find_process(pid);
        if (!process) continue;
        java_trace("JVM gone!: waking up process %d to check Java result\n", pid);
        if (process->state == ProcessState::kSleep) make_running(*process);
    }
}

void forget_java_waiter(int32_t process) {
    stop_waiting(process);
}

}  // namespace tarv::builtins
