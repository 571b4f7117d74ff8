// The JVM process that 4GL programs reach Java through: started at the first need, and spoken to over two pipes or
// one loopback connection. Everything that travels is a bucket of a Java queue.
#pragma once

#include <cstdint>

#include "builtins/java/java_queues.h"

namespace tarv::builtins {

/// Starts the bridge at the first call. 0 while it runs, else the negative code of its failed start, for good.
int32_t checkForJvmIsRunning();

/// Destroys every queue and stops the JVM. At the runtime's end.
void java_remove_queues();

// Each sends one command and returns 0 or -1.

int startJavaDispatchMethodListener(int32_t queue);
int jvmAddQueue(int32_t queue);
int jvmRemoveQueue(int32_t queue);
int putJavaBucket(int32_t queue, const JavaBucket& bucket);

/// Whether the listener thread has seen the end of the JVM.
bool jvm_has_gone();

/// The queue that method calls are put on, and the one their results come back on; null while there is none.
JavaQueuePtr java_dispatch_queue();
JavaQueuePtr java_return_queue();

}  // namespace tarv::builtins
