/*
 * Keeps the list of queues and moves buckets through them. A put appends under the queue's mutex
 * and, after letting go, either releases the 4GL listener's counting event or forwards the oldest
 * bucket to the JVM. Each release leads to one callback, which posts a channel event or wakes the
 * processes that wait for results. Every removal of a single bucket goes through
 * take_java_queue_bucket_if, which keeps the count of announced buckets right and frees a place
 * for a waiting put. The list lock must be declared created before lookups find anything.
 */
#include "builtins/java/java_queues.h"

#include <algorithm>
#include <vector>

#include "builtins/java/bridge_wire.h"
#include "builtins/java/jvm_bridge.h"
#include "builtins/java/static_methods.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "ipc/wait.h"
#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/events/event_queues.h"
#include "vm/settings.h"
#include "vm/trace_lines.h"

namespace tarv::builtins {
namespace {

// `lock` guards both the queues and the id counter.
struct JavaQueueList {
    std::mutex lock;
    bool lock_created = false;
    std::deque<JavaQueuePtr> queues;  // the newest first
    JavaQueueIds ids;
};

// Made at first use and never freed, so a thread that still runs while the program exits does not
// meet a destroyed list.
JavaQueueList& queue_list() {
    static auto* const list = new JavaQueueList;
    return *list;
}

/// The queues as they are now; the list lock is not held while their own mutexes are taken.
std::deque<JavaQueuePtr> all_queues() {
    JavaQueueList& list = queue_list();
    const std::lock_guard hold(list.lock);
    // The copy is finished before the guard lets go. Its shared pointers keep the queues alive
    // while a caller walks them, even when one is erased from the list meanwhile.
    return list.queues;
}

// A listener with the owner flag takes the queue over from its creator: if process 5 made it and
// process 9 listens, the owner is 9 with the flag and 5 without. The caller holds the queue's
// mutex.
int32_t owner_of(const JavaQueue& queue) {
    return queue.listener == TELV_LISTENER && queue.owner_flag != 0 ? queue.listening_process : queue.creator;
}

// The caller holds the list lock.
bool id_in_use(const JavaQueueList& list, int32_t id) {
    return std::ranges::any_of(list.queues, [&](const JavaQueuePtr& queue) { return queue->id == id; });
}

// A negative setting leaves `free_places` unset, which means no limit. A setting of 0 gives a
// limit with no place at all, so puts find the queue full until a JVM listener lifts the limit.
void give_size_limit(JavaQueue& queue) {
    int32_t& size = java_queue_size();
    if (size < 0) {
        java_trace("No limitation on max messages for queue %d!\n", queue.id);
        return;
    }
    if (size > kMaxQueueSize) {
        java_trace("Setting java_queue_size from %d to maximum value of %d\n", size, kMaxQueueSize);
        // `size` refers to the setting itself, so a value of 500 is lowered to 128 for later
        // queues too.
        size = kMaxQueueSize;
    }
    java_trace("Limiting queue size on queue %d to %d\n", queue.id, size);
    queue.free_places = size;
}

void telvListenerSignal(JavaQueue& queue) {
    std::shared_ptr<platform::CountingEvent> signal;
    {
        const std::lock_guard hold(queue.mutex);
        // Copying the pointer keeps the event alive for the release below, even if the listener is
        // removed in between.
        signal = queue.listener_signal;
    }
    if (signal) signal->release();
}

/// Sends the oldest bucket to the JVM. A bucket that could not be sent is lost.
int jvmListenerForward(const JavaQueuePtr& queue) {
    // Held from the taking to the end of the sending. Otherwise two threads could take buckets 1
    // and 2 in order and send them in the reverse order.
    const std::lock_guard in_order(queue->forwarding);
    std::optional<JavaBucket> bucket = getJavaQueueBucket(queue);
    if (!bucket) return 0;
    return putJavaBucket(queue->id, *bucket);
}

// `announced` is also the index of the next bucket to tell of: with bodies of 10, 20 and 30 bytes
// and `announced` at 1, the size is 20 and the count becomes 2. The size is 0 when a bucket was
// taken before its callback ran and the others are already announced. The JVM's end comes before
// any waiting bucket. The caller holds the queue's mutex.
void announce(JavaQueue& queue, std::optional<int32_t>& size) {
    if (queue.jvm_gone) {
        size = -1;
    } else if (queue.announced < queue.buckets.size()) {
        size = static_cast<int32_t>(queue.buckets[queue.announced++].body.size());
    } else {
        size = 0;
    }
}

void post_channel_event(const JavaQueuePtr& queue) {
    std::optional<int32_t> size;
    int32_t receiver = kNoProcess;
    {
        const std::lock_guard hold(queue->mutex);
        announce(*queue, size);
        // Read under the same hold as the announcement, so the receiver is the listener of that
        // moment. The event is posted after the mutex is free.
        receiver = queue->listening_process;
    }
    DsEvent event{.kind = DsNchannelEvent, .receiver = receiver};
    event.data[0] = queue->id;
    event.data[1] = *size;
    ds_post_event(event);
}

/// Under the queue's mutex.
void remove_telv_listener(JavaQueue& queue) {
    // The entry in the wait table is found by the descriptor, so it has to go before the pointer
    // to the signal is dropped.
    if (queue.listener_signal) ipc_remove_object(queue.listener_signal->descriptor());
    queue.listener_signal.reset();
    queue.listener = NO_LISTENER;
    queue.listening_process = kNoProcess;
    queue.owner_flag = 0;
    java_trace("Removed listener on queue %d\n", queue.id);
}

// Under the queue's mutex. One place can serve one put, so one waiting thread is woken.
void free_place(JavaQueue& queue) {
    if (!queue.free_places) return;
    ++*queue.free_places;
    queue.place_freed.notify_one();
}

}  // namespace

// The caller guards `ids`. Before the first wrap no id can repeat and `in_use` is not asked;
// afterwards it is asked for every candidate.
int32_t next_java_queue_id(JavaQueueIds& ids, const std::function<bool(int32_t)>& in_use) {
    for (;;) {
        // Tested before the increment, which would overflow at the highest id. From 2,147,483,646
        // the call gives 2,147,483,647; the next one resets the counter, sets `wrapped` and tries
        // 1.
        if (ids.counter >= kLastQueueId) {
            ids.counter = 0;
            ids.wrapped = true;
        }
        const int32_t candidate = ++ids.counter;
        if (!ids.wrapped || !in_use(candidate)) return candidate;
    }
}

void java_trace_bucket(const char* operation, int32_t queue, const JavaBucket& bucket) {
    if (!debug_on(dbg::kJava)) return;
    // Worked out once, at the first traced bucket. No value, 0 or a negative number gives 32
    // bytes, 5 is raised to 14, and 100 stays 100.
    static const size_t shown = [] {
        const std::optional<std::string> given = al_getenv("JVMI_MAXDBGLENGTH");
        const long number = given ? std::strtol(given->c_str(), nullptr, 10) : 0;
        return number <= 0 ? size_t{32} : static_cast<size_t>(std::max(number, 14L));
    }();
    std::string body;
    for (const char c : std::string_view(bucket.body).substr(0, shown)) {
        const auto byte = static_cast<unsigned char>(c);
        // The limit counts bytes of the body, not of the output: a newline becomes the four
        // characters \x0a.
        body += byte >= 0x20 && byte <= 0x7e ? std::string(1, c) : formatted("\\x%02x", byte);
    }
    java_trace("%s(%d, \"%s\"%s, \"%.*s\"): bucket size is %d\n", operation, queue, body.c_str(),
               bucket.body.size() > shown ? "..." : "", static_cast<int>(bucket.header.size()), bucket.header.data(),
               static_cast<int>(bucket.body.size()));
}

int32_t& java_queue_size() {
    return settings().java_queue_size;
}

void create_java_queue_list_lock() {
    queue_list().lock_created = true;
}

JavaQueuePtr createJavaQueue(int32_t creator) {
    JavaQueueList& list = queue_list();
    auto queue = std::make_shared<JavaQueue>();
    queue->creator = creator;
    {
        const std::lock_guard hold(list.lock);
        queue->id = next_java_queue_id(list.ids, [&](int32_t id) { return id_in_use(list, id); });
    }
    // No other thread can reach the queue yet, so its mutex is not needed.
    give_size_limit(*queue);
    {
        // The JVM's death marks the queues under this lock: a queue joins the list marked, or is marked there.
        const std::lock_guard hold(list.lock);
        queue->jvm_gone = jvm_has_gone();
        list.queues.push_front(queue);
    }
    // The JVM is told only once the queue is in the list, because buckets that it sends back find
    // their queue by id. The list lock is free by then.
    java_trace("Created queue with id %d\n", queue->id);
    (void)jvmAddQueue(queue->id);
    return queue;
}

JavaQueuePtr lookupJavaQueueById(int32_t id) {
    JavaQueueList& list = queue_list();
    if (!list.lock_created) return nullptr;
    {
        const std::lock_guard hold(list.lock);
        for (const JavaQueuePtr& queue : list.queues) {
            if (queue->id == id) return queue;
        }
    }
    java_trace("Could not find queue for id %d\n", id);
    return nullptr;
}

int destroyJavaQueue(const JavaQueuePtr& queue) {
    if (!queue) {
        java_trace("Called destroyJavaQueue with NULL queue\n");
        return -1;
    }
    bool had_jvm_listener = false;
    {
        const std::lock_guard hold(queue->mutex);
        if (queue->listener == TELV_LISTENER) remove_telv_listener(*queue);
        // Removing a 4GL listener has already set the kind to NO_LISTENER, so this is true only
        // for the JVM's.
        had_jvm_listener = queue->listener == JVM_LISTENER;
    }
    {
        JavaQueueList& list = queue_list();
        const std::lock_guard hold(list.lock);
        // From here no lookup finds the queue, but threads that already hold a pointer may still
        // use it; the mark set below is for them.
        std::erase(list.queues, queue);
    }
    {
        const std::lock_guard hold(queue->mutex);
        queue->buckets.clear();
        queue->announced = 0;
        // Set under the mutex that a waiting put sleeps on, so the wake-up cannot be missed. Such
        // a put, and any later one, returns -4.
        queue->destroyed = true;
        queue->place_freed.notify_all();
    }
    java_trace("Removed queue with id %d\n", queue->id);
    if (had_jvm_listener) (void)jvmRemoveQueue(queue->id);
    return 0;
}

int putJavaQueueBucket(const JavaQueuePtr& queue, JavaBucket bucket, WhenFull when_full) {
    java_trace_bucket("putJavaQueueBucket", queue->id, bucket);
    ListenerKind listener;
    {
        std::unique_lock hold(queue->mutex);
        if (queue->free_places && *queue->free_places <= 0) {
            if (when_full == WhenFull::kFail) {
                java_trace("Queue %d is full: bucket will not be put\n", queue->id);
                return -4;
            }
            // The wait gives up the mutex, so that a taker can free a place. It also ends when a
            // JVM listener lifts the limit or the queue is destroyed.
            queue->place_freed.wait(hold,
                                    [&] { return queue->destroyed || !queue->free_places || *queue->free_places > 0; });
        }
        // Asked again for every put, since the queue may have been destroyed during the wait or
        // before this call took the mutex.
        if (queue->destroyed) return -4;
        if (queue->free_places) --*queue->free_places;
        bucket.sequence = ++queue->bucket_counter;
        queue->buckets.push_back(std::move(bucket));
        // The kind is read together with the append. A listener that is installed later counts
        // this bucket among the waiting ones itself, so the put need not tell it. The telling
        // happens after the mutex is free, since both ways of doing it take the mutex again.
        listener = queue->listener;
    }
    if (listener == TELV_LISTENER) telvListenerSignal(*queue);
    if (listener == JVM_LISTENER && jvmListenerForward(queue) != 0) return -1;
    return 0;
}

int putJavaQueueBucketMembers(const JavaQueuePtr& queue, std::string_view body, const std::string* header) {
    const size_t header_length = header ? header->size() : 0;
    // A missing header and an empty one differ: an empty body is accepted as soon as there is a
    // header text.
    if (body.empty() && !header) {
        java_trace("bucket empty: will not be put into queue\n");
        return -1;
    }
    // A header of 1,023 bytes passes and one of 1,024 is refused, so lookups and gets, which cut
    // at 1,023, return it whole.
    if (header_length >= kMaxCopiedHeader + 1) {
        java_trace("Message header too big (header %d, max %d): bucket will not be send\n",
                   static_cast<int>(header_length), static_cast<int>(kMaxCopiedHeader + 1));
        return -2;
    }
    JavaBucket bucket;
    try {
        bucket.body.assign(body);
        if (header) bucket.header = *header;
    } catch (const std::bad_alloc&) {
        java_trace("Out of memory: bucket will not be send\n");
        return -3;
    }
    return putJavaQueueBucket(queue, std::move(bucket));
}

int putJavaQueueBucketIntoQueue(int32_t id, JavaBucket bucket) {
    const JavaQueuePtr queue = lookupJavaQueueById(id);
    if (!queue) return -1;
    // The pointer found above keeps the queue alive during the wait, even if it is destroyed and
    // leaves the list.
    return putJavaQueueBucket(queue, std::move(bucket), WhenFull::kWait);
}

// `wanted` runs under the queue's mutex, so it must not call a function that takes that mutex
// again.
std::optional<JavaBucket> take_java_queue_bucket_if(const JavaQueuePtr& queue,
                                                    const std::function<bool(const std::string& header)>& wanted) {
    std::optional<JavaBucket> taken;
    {
        const std::lock_guard hold(queue->mutex);
        if (debug_on(dbg::kJava) && trace_level() >= 2) {
            java_trace("Number of messages (before get) on queue %d: %d\n", queue->id,
                       static_cast<int>(queue->buckets.size()));
        }
        const auto found = std::ranges::find_if(queue->buckets, [&](const JavaBucket& b) { return wanted(b.header); });
        if (found == queue->buckets.end()) return std::nullopt;
        // Only a bucket that was already announced lowers the count. With `announced` at 2, taking
        // index 0 makes it 1, which is where the first unannounced bucket has moved; taking index
        // 3 changes nothing.
        if (static_cast<size_t>(found - queue->buckets.begin()) < queue->announced) --queue->announced;
        taken = std::move(*found);
        queue->buckets.erase(found);
        free_place(*queue);
    }
    bridge_debug("getJavaQueueBucket queue %d bucket %d\n", queue->id, taken->sequence);
    return taken;
}

std::optional<JavaBucket> getJavaQueueBucket(const JavaQueuePtr& queue) {
    return take_java_queue_bucket_if(queue, [](const std::string&) { return true; });
}

// The bucket is out of the queue before the copy, so bytes that do not fit in `body` are lost with
// it, and the copy needs no lock.
int getJavaQueueBucketMembers(const JavaQueuePtr& queue, std::span<char> body, std::string* header) {
    std::optional<JavaBucket> bucket = getJavaQueueBucket(queue);
    if (!bucket) return -2;
    if (header) *header = bucket->header.substr(0, kMaxCopiedHeader);
    const size_t copied = std::min(body.size(), bucket->body.size());
    std::copy_n(bucket->body.begin(), copied, body.begin());
    java_trace_bucket("getJavaQueueBucketMembers", queue->id, *bucket);
    return static_cast<int>(copied);
}

// The mutex is held to the end because `oldest` refers into the deque. Neither the places nor the
// announcements change.
int lookupJavaQueue(const JavaQueuePtr& queue, std::string* header) {
    const std::lock_guard hold(queue->mutex);
    if (queue->buckets.empty()) return -2;
    const JavaBucket& oldest = queue->buckets.front();
    if (header) *header = oldest.header.substr(0, kMaxCopiedHeader);
    return static_cast<int>(oldest.body.size());
}

// A snapshot: a bucket may be gone by the time the caller has found its header.
std::deque<std::string> java_queue_headers(const JavaQueuePtr& queue) {
    std::deque<std::string> headers;
    const std::lock_guard hold(queue->mutex);
    for (const JavaBucket& bucket : queue->buckets) headers.push_back(bucket.header);
    return headers;
}

int installTelvListenerOnJavaQueue(const JavaQueuePtr& queue, int32_t process, int32_t owner_flag, ListenMode mode) {
    const std::lock_guard hold(queue->mutex);
    if (queue->listener != NO_LISTENER) {
        java_trace("Already installed listener on queue %d\n", queue->id);
        // A 4GL listener of the same mode counts as success, and its process and owner flag stay
        // as they are. Another mode or the JVM is refused.
        return queue->listener == TELV_LISTENER && queue->mode == mode ? 0 : -1;
    }
    platform::Result<platform::CountingEvent> signal = platform::CountingEvent::create();
    if (!signal) return -1;
    queue->listening_process = process;
    queue->owner_flag = owner_flag;
    queue->mode = mode;
    queue->listener = TELV_LISTENER;
    queue->listener_signal = std::make_shared<platform::CountingEvent>(std::move(*signal));
    // The callback holds the queue weakly, so a registration does not keep a destroyed queue
    // alive. It holds the signal strongly, so the signal outlives the reset of the queue's own
    // pointer.
    const std::weak_ptr<JavaQueue> weak = queue;
    const std::shared_ptr<platform::CountingEvent> own_signal = queue->listener_signal;
    const auto on_signal = [weak, own_signal] {
        // Each run uses up one release; a wake-up without one does nothing.
        if (!own_signal->try_acquire()) return;
        const JavaQueuePtr still = weak.lock();
        if (!still) {
            log_mesg("JavaQueueCallBack", 0, "No Call Back Info received");
            return;
        }
        JavaQueueCallBack(still);
    };
    // A full wait table refuses the listener; the runtime goes on.
    if (!IpcAddObject(own_signal->descriptor(), on_signal, {}, platform::Interest::read, tarv::WhenFull::refuse)) {
        // The mutex has been held since the fields were set, so no put has seen the listener that
        // is undone here.
        queue->listener_signal.reset();
        queue->listener = NO_LISTENER;
        queue->listening_process = kNoProcess;
        queue->owner_flag = 0;
        return -1;
    }
    java_trace("Installed listener on queue %d\n", queue->id);
    queue->announced = 0;
    // The new listener hears of every bucket from the oldest on: three waiting buckets give three
    // releases, and so three callbacks.
    for (size_t waiting = 0; waiting < queue->buckets.size(); ++waiting) own_signal->release();
    // The JVM's death may have passed this queue before it had a listener: the new one learns of it itself.
    if (queue->jvm_gone) own_signal->release();
    return 0;
}

int uninstallTelvListenerOnJavaQueue(const JavaQueuePtr& queue, int32_t process) {
    const std::lock_guard hold(queue->mutex);
    switch (queue->listener) {
        case NO_LISTENER: java_trace("No listener installed\n"); return -2;
        case JVM_LISTENER: java_trace("Only possible to uninstall TELV listeners\n"); return -1;
        case TELV_LISTENER: break;
    }
    // Even the process that made the queue cannot remove the listener of another one.
    if (queue->listening_process != process) {
        constexpr const char* kText = "Cannot uninstall listener which is installed by another process";
        log_mesg("uninstallTelvListenerOnJavaQueue", 0, "%s", kText);
        java_trace("%s\n", kText);
        return -3;
    }
    remove_telv_listener(*queue);
    return 0;
}

int installJvmListenerOnJavaQueue(const JavaQueuePtr& queue) {
    size_t waiting = 0;
    {
        const std::lock_guard hold(queue->mutex);
        if (queue->listener != NO_LISTENER) {
            java_trace("Already installed listener on queue %d\n", queue->id);
            return queue->listener == JVM_LISTENER ? 0 : -1;
        }
        java_trace("Removing queue limitation on outgoing queue, id %d\n", queue->id);
        // Puts that wait for a place go on once there is no limit, and later puts are no longer
        // counted.
        queue->free_places.reset();
        queue->place_freed.notify_all();
        java_trace("Installed listener on queue %d\n", queue->id);
        waiting = queue->buckets.size();
        // The count and the new kind are set under one hold, so each bucket gets one forward:
        // those counted from the loop below, later ones from their own puts. With 2 waiting and 1
        // put meanwhile, there are 3 forwards for 3 buckets, and `forwarding` keeps their order
        // whichever thread sends.
        queue->listener = JVM_LISTENER;
    }
    for (; waiting > 0; --waiting) {
        bridge_debug("installJvmListenerOnJavaQueue: calling callBackProc %p bucket %zu\n",
                     static_cast<void*>(queue.get()), waiting);
        (void)jvmListenerForward(queue);
    }
    return 0;
}

void JavaQueueCallBack(const JavaQueuePtr& queue) {
    ListenMode mode;
    {
        const std::lock_guard hold(queue->mutex);
        // A release may find the queue empty because its bucket was already taken. The release for
        // the JVM's end has no bucket of its own, so it passes through `jvm_gone`.
        if (queue->buckets.empty() && !queue->jvm_gone) {
            constexpr const char* kText = "No bucket on queue available, synchronization failure!";
            java_trace("%s\n", kText);
            log_mesg("telvQueueCallBack", 0, "%s", kText);
            return;
        }
        // Copied so that the mutex is free below: post_channel_event locks it again, and a
        // std::mutex cannot be locked twice by one thread.
        mode = queue->mode;
    }
    if (mode == JAVA_LISTEN_EVENTS) {
        post_channel_event(queue);
    } else {
        wake_java_result_waiters(queue);
    }
}

void destroyJavaStructsOfProces(int32_t process) {
    java_trace("destroyJavaStructsOfProces\n");
    // Walks a copy, because destroyJavaQueue takes the list lock and erases from the list.
    for (const JavaQueuePtr& queue : all_queues()) {
        {
            const std::lock_guard hold(queue->mutex);
            // A queue that belongs to another process stays, and loses only a listener of the
            // ending one. If process 5 made it and process 9 listens as owner, it outlives 5 and
            // goes with 9.
            if (process != kNoProcess && owner_of(*queue) != process) {
                if (queue->listener == TELV_LISTENER && queue->listening_process == process) {
                    remove_telv_listener(*queue);
                }
                continue;
            }
        }
        (void)destroyJavaQueue(queue);
    }
}

void notify3GLProcessesOfJVMDeath() {
    JavaQueueList& list = queue_list();
    std::deque<JavaQueuePtr> queues;
    {
        const std::lock_guard hold(list.lock);
        for (const JavaQueuePtr& queue : list.queues) queue->jvm_gone = true;
        // The queues are copied so that the list lock is free before any queue's mutex is taken.
        queues = list.queues;
    }
    std::vector<JavaQueuePtr> listened;
    for (const JavaQueuePtr& queue : queues) {
        const std::lock_guard hold(queue->mutex);
        queue->place_freed.notify_all();
        if (queue->listener == TELV_LISTENER) listened.push_back(queue);
    }
    // Signalled after the loop above, as telvListenerSignal takes the queue's mutex itself. This
    // release comes on top of those for the buckets.
    for (const JavaQueuePtr& queue : listened) {
        java_trace("notify3GLProcessesOfJVMDeath: TELV_LISTENER on queue %d\n", queue->id);
        telvListenerSignal(*queue);
    }
}

}  // namespace tarv::builtins
