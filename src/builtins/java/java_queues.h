// Numbered first-in first-out lists of buckets between 4GL processes and the JVM. A queue has at most one listener:
// a 4GL process, which is told of each new bucket on the main thread, or the JVM, which is sent each bucket at once.
//
// The main thread runs the built-ins, the callbacks and the clean-up; the bridge's listener thread puts the JVM's
// buckets and installs the JVM's listeners. A queue's mutex guards its buckets and listener; the list lock only the
// list, and no code holds both, or either while it sends to the JVM. A queue is shared: one that is destroyed while
// the listener thread holds it is freed when that thread lets go.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "builtins/java/java_bucket.h"
#include "platform/wait.h"

namespace tarv::builtins {

inline constexpr int32_t kNoProcess = -1;

enum ListenerKind : int32_t { NO_LISTENER = 0, TELV_LISTENER = 1, JVM_LISTENER = 2 };
enum ListenMode : int32_t { JAVA_LISTEN_EVENTS = 1, JAVA_LISTEN_RESULTS = 2 };

/// The most bytes of a header that is copied out.
inline constexpr size_t kMaxCopiedHeader = 1023;
/// The most places that a size limit gives.
inline constexpr int32_t kMaxQueueSize = 128;

struct JavaQueue {
    int32_t id = 0;
    int32_t creator = kNoProcess;
    std::atomic<bool> jvm_gone = false;

    // Under `mutex`:
    std::mutex mutex;
    ListenerKind listener = NO_LISTENER;
    int32_t owner_flag = 0;
    int32_t listening_process = kNoProcess;
    ListenMode mode = JAVA_LISTEN_EVENTS;
    std::shared_ptr<platform::CountingEvent> listener_signal;  // TELV_LISTENER: one release for each bucket
    std::deque<JavaBucket> buckets;
    size_t announced = 0;  // the oldest buckets that an event has announced
    int32_t bucket_counter = 0;
    std::optional<int32_t> free_places;  // the size limit; none for no limit
    bool destroyed = false;
    std::condition_variable place_freed;

    /// Holds while a bucket is taken and sent to the JVM, so that buckets reach it in their order.
    std::mutex forwarding;
};

using JavaQueuePtr = std::shared_ptr<JavaQueue>;

/// The highest queue id.
inline constexpr int32_t kLastQueueId = 2'147'483'647;

/// The last queue id given, and whether the ids have passed kLastQueueId and begun again at 1.
struct JavaQueueIds {
    int32_t counter = 0;
    bool wrapped = false;
};
/// The id after the counter; once the ids have wrapped, the next one that `in_use` does not hold for.
int32_t next_java_queue_id(JavaQueueIds& ids, const std::function<bool(int32_t)>& in_use);

/// Before this, every lookup finds nothing. Called by the bridge's start.
void create_java_queue_list_lock();

/// A new queue, whose creator is `creator` or kNoProcess; it is announced to the JVM. Null when none could be made.
JavaQueuePtr createJavaQueue(int32_t creator);
/// 0, or -1 without a queue.
int destroyJavaQueue(const JavaQueuePtr& queue);
/// Null when there is no queue of that id.
JavaQueuePtr lookupJavaQueueById(int32_t id);

/// How a put meets a queue that has no free place.
enum class WhenFull { kFail, kWait };

/// 0; -4 the queue is full (kFail) or was destroyed while the put waited; -1 the listener callback failed.
int putJavaQueueBucket(const JavaQueuePtr& queue, JavaBucket bucket, WhenFull when_full = WhenFull::kFail);
/// As putJavaQueueBucket, or -1 an empty bucket, -2 a header of 1024 bytes or more, -3 out of memory.
int putJavaQueueBucketMembers(const JavaQueuePtr& queue, std::string_view body, const std::string* header);
/// For the bridge's listener thread, which waits while the queue is full: -1 when there is no such queue.
int putJavaQueueBucketIntoQueue(int32_t id, JavaBucket bucket);

/// The oldest bucket, taken out; -2 when the queue is empty.
std::optional<JavaBucket> getJavaQueueBucket(const JavaQueuePtr& queue);
/// Copies at most `body.size()` bytes of the oldest bucket's body, and its header cut to kMaxCopiedHeader, and drops
/// it. The number of bytes copied, or -2 when the queue is empty.
int getJavaQueueBucketMembers(const JavaQueuePtr& queue, std::span<char> body, std::string* header);
/// The body length of the oldest bucket, which stays; -2 when the queue is empty.
int lookupJavaQueue(const JavaQueuePtr& queue, std::string* header);
/// Takes out the oldest bucket whose header `wanted` accepts.
std::optional<JavaBucket> take_java_queue_bucket_if(const JavaQueuePtr& queue,
                                                    const std::function<bool(const std::string& header)>& wanted);
/// The headers of all buckets, oldest first.
std::deque<std::string> java_queue_headers(const JavaQueuePtr& queue);

/// 0 or -1. On the main thread.
int installTelvListenerOnJavaQueue(const JavaQueuePtr& queue, int32_t process, int32_t owner_flag, ListenMode mode);
/// 0; -1 the listener is the JVM; -2 there is none; -3 another process listens.
int uninstallTelvListenerOnJavaQueue(const JavaQueuePtr& queue, int32_t process);
/// 0 or -1. On the listener thread.
int installJvmListenerOnJavaQueue(const JavaQueuePtr& queue);

/// Runs on the main thread once for each release of a queue's listener signal.
void JavaQueueCallBack(const JavaQueuePtr& queue);

/// Destroys what an ending process owns and removes its listeners; with kNoProcess, every queue.
void destroyJavaStructsOfProces(int32_t process);

/// The JVM has gone: every queue is marked, and every 4GL listener is told once.
void notify3GLProcessesOfJVMDeath();

/// The limit of new queues, as the resource java_queue_size says.
int32_t& java_queue_size();

}  // namespace tarv::builtins
