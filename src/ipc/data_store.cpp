/*
 * Keeps objects in shared memory for files, found by host, device, inode and base name, with one
 * object per context name. Each version of a file, told by its modification time, is an entry in a
 * bucket's chain, and its contexts hang from it in a list. Adding and changing both go through
 * `enter`, which extends the current version or puts a new one in front; searching and walking
 * look at the newest entry only.
 */
#include "ipc/data_store.h"

#include <array>

#include "env/files/paths.h"
#include "env/log/log.h"
#include "ipc/shm_store.h"

// Readers take no lock, so nothing is changed once it can be seen: a new version of a file goes in front of the old.

namespace tarv {
namespace {

constexpr size_t kBucketCount = 2039;
constexpr size_t kMaxContextLength = 8;

struct Context {
    const char* name;
    void* object;
    Context* next;
};

// One version of a file. Once it is linked into a bucket only `contexts` still changes, and that
// grows at the front.
struct Entry {
    const char* host;  // empty for a local file
    const char* base_name;
    uint64_t device;
    uint64_t inode;
    int64_t modified;
    std::atomic<Context*> contexts;
    Entry* next;
};

struct Store {
    ShmStoreHeader header;
    std::array<std::atomic<Entry*>, kBucketCount> buckets;

    // Inodes 922, 2961 and 5000 all fall in bucket 922, so a chain mixes files; the versions of
    // one file share its inode and are always in the same chain.
    std::atomic<Entry*>& bucket(uint64_t inode) { return buckets[inode % kBucketCount]; }
};

// "srv!/a/b" gives "srv" and "/a/b" gives an empty host.
std::string_view host_of(std::string_view path) {
    const size_t end = path.find('!');
    return end == std::string_view::npos ? "" : path.substr(0, end);
}

Store* find_or_make_store(ShmAllocator allocate) {
    if (!shm_is_detached() && !shm_slot(ShmSlot::objects)) {
        if (Store* store = shm_new<Store>(allocate)) {
            // The header is filled in before the slot makes the store known, so that nobody finds
            // it without its version and kind.
            store->header = {kShmStoreVersion, kShmSds};
            shm_set_slot(ShmSlot::objects, store);
        }
    }
    // Null when the store could not be made.
    return find_store<Store>(kShmSds);
}

Entry* newest_entry(Store& store, std::string_view host, uint64_t device, uint64_t inode) {
    // New entries go in front, so the first match is the newest. The base name is left out on
    // purpose: an inode used again under another name hides the entries of the old one.
    Entry* entry = store.bucket(inode);
    while (entry && (entry->inode != inode || entry->device != device || entry->host != host)) entry = entry->next;
    return entry;
}

/// Null too when the inode now belongs to a file of another name.
Entry* sds_find_entry(Store& store, std::string_view path, const FileStatus& status) {
    Entry* entry = newest_entry(store, host_of(path), status.device, status.inode);
    return entry && entry->base_name == al_base_name(path) ? entry : nullptr;
}

// An empty name accepts the first context, the one added last. Longer names are compared by their
// first 8 characters, as `add_context` stores them, so "customer1" and "customer2" are the same
// context.
const Context* find_context(const Entry& entry, std::string_view name) {
    const Context* context = entry.contexts;
    while (context && !name.empty() && context->name != name.substr(0, kMaxContextLength)) context = context->next;
    return context;
}

bool add_context(ShmAllocator allocate, Entry& entry, std::string_view name, void* object) {
    Context* context = shm_new<Context>(allocate);
    if (!context) return false;
    *context = {shm_node_strsave(allocate, name.substr(0, kMaxContextLength)), object, nullptr};
    // Linked only when complete, since a reader may follow the list at any moment.
    if (context->name) push_front(entry.contexts, context);
    return context->name != nullptr;
}

bool add_entry(ShmAllocator allocate, Store& store, std::string_view path, const FileStatus& status, void* object,
               std::string_view context) {
    Entry* entry = shm_new<Entry>(allocate);
    if (!entry) return false;
    entry->host = shm_node_strsave(allocate, host_of(path));
    entry->base_name = shm_node_strsave(allocate, al_base_name(path));
    entry->device = status.device;
    entry->inode = status.inode;
    entry->modified = modification_time(status);
    // The context is added while the entry is still private, so a reader never meets an entry
    // without one.
    if (!entry->host || !entry->base_name || !add_context(allocate, *entry, context, object)) return false;
    push_front(store.bucket(status.inode), entry);
    return true;
}

/// Makes this version of the file the current one, with an object for the context.
bool enter(ShmAllocator allocate, Store& store, std::string_view path, const FileStatus& status, void* object,
           std::string_view context) {
    Entry* entry = sds_find_entry(store, path, status);
    if (!entry || entry->modified != modification_time(status)) {
        return add_entry(allocate, store, path, status, object, context);
    }
    // An object already stored for this context stays, and that counts as success.
    return find_context(*entry, context) || add_context(allocate, *entry, context, object);
}

}  // namespace

int sds_add(ShmAllocator allocate, std::string_view path, const FileStatus& status, void* object,
            std::string_view context) {
    // The inode selects the bucket and identifies the file, so without one nothing could be found
    // again.
    if (status.inode == 0) {
        log_mesg("sds_add", 0, "can't determine inode of %s", std::string(path).c_str());
        return kShmAddFailed;
    }
    Store* store = find_or_make_store(allocate);
    if (!store) return kShmAddFailed;
    const Entry* entry = sds_find_entry(*store, path, status);
    // The modification time is not compared here: an outdated version that has the context is also
    // reported as present, and replacing it is left to `sds_change`.
    if (entry && find_context(*entry, context)) return kShmContextPresent;
    return enter(allocate, *store, path, status, object, context) ? kShmAdded : kShmAddFailed;
}

void* sds_search(std::string_view path, const FileStatus& status, std::string_view context) {
    Store* store = find_store<Store>(kShmSds);
    const Entry* entry = store ? sds_find_entry(*store, path, status) : nullptr;
    // After the file has changed, its old object is no longer given out, even before a new version
    // is entered.
    if (!entry || entry->modified != modification_time(status)) return nullptr;
    const Context* found = find_context(*entry, context);
    return found ? found->object : nullptr;
}

int sds_change(ShmAllocator allocate, std::string_view path, const FileStatus& status, void* object,
               std::string_view context) {
    Store* store = find_store<Store>(kShmSds);
    // Only a file that is already known under this name can be changed, and no store is made for
    // it.
    if (!store || !sds_find_entry(*store, path, status)) return -1;
    return enter(allocate, *store, path, status, object, context) ? 0 : -1;
}

void sds_walk(const std::function<void(const SdsObject&)>& visit) {
    Store* store = find_store<Store>(kShmSds);
    if (!store) return;
    for (const std::atomic<Entry*>& bucket : store->buckets) {
        for (const Entry* entry = bucket; entry; entry = entry->next) {
            // Older versions remain in the chain behind the newest. With versions of times 200 and
            // 100, only 200 is visited.
            if (entry != newest_entry(*store, entry->host, entry->device, entry->inode)) continue;
            const std::string name = std::string(entry->host) + (*entry->host ? "!" : "") + entry->base_name;
            for (const Context* context = entry->contexts; context; context = context->next) {
                visit({name, entry->device, entry->inode, entry->modified, context->name, context->object});
            }
        }
    }
}

}  // namespace tarv
