// Static Java methods called with 4GL values: the call travels as a bucket on the dispatch queue, and the waiting
// variants sleep until a reply that names their process comes back on the return queue.
#pragma once

#include <cstdint>

#include "builtins/java/java_queues.h"
#include "vm/builtin.h"

namespace tarv::builtins {

/// The outcome of the call, or its reply, as the built-in's LONG.
BuiltinResult java_exec_method(BuiltinCall& call, bool wait, bool synchronous);

/// For each reply on the return queue: its process is woken if it waits, and the reply is dropped if the process
/// has gone. After the loss of the JVM, every waiting process is woken.
void wake_java_result_waiters(const JavaQueuePtr& queue);

/// An ending process waits no more.
void forget_java_waiter(int32_t process);

/// The process that a reply's header names: the number after its first ":", -1 without one.
int32_t reply_process(const std::string& header);

}  // namespace tarv::builtins
