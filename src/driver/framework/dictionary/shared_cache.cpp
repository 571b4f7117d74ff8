/*
 * Shares finished table layouts between driver processes through a segment of shared memory. The
 * directory slot leads to one root record, the root to partitions for drivers with equal settings,
 * and each partition to a hash table of layouts. A lookup first consults the list of invalidated
 * names, then the partition; storing and invalidating add records under the lock. Records are not
 * taken out again: an invalidated name is merely listed and hides its layouts, and when even that
 * cannot be recorded, the cache is switched off for all processes.
 */
#include "driver/framework/dictionary/shared_cache.h"

#include <array>
#include <atomic>
#include <utility>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/framework/dictionary/layout_copy.h"
#include "driver/framework/server/server.h"
#include "env/log/log.h"
#include "env/texts/data_languages.h"
#include "ipc/shared_memory.h"

// Writers hold the segment's lock, which passes on when its holder dies. They complete a record before the one store
// that publishes it and never change it afterwards, so readers take no lock.

namespace tarv::driver {
namespace {

// Changes with the form of any record in the cache, `TableLayout` included.
constexpr uint32_t kMagic = 0x0806010B;

/// In the directory slot: no process may use the cache any more.
void* const kDisabled = reinterpret_cast<void*>(-16);

// A chained hash table that readers may walk while a writer adds to it. Its links are plain
// pointers, so the processes must see the segment at the same address. It does not look for
// duplicates on insert: callers check first.
template <size_t BucketCount>
class SharedTable {
public:
    struct Entry {
        const Entry* link;
        FixedString<kTableNameLength + 3> key;
        // Null in InvalidatedNames, where the presence of the key says it all.
        const TableLayout* layout;
    };

    const Entry* find(std::string_view key) const {
        const Entry* entry = buckets_[bucket_of(key)];
        while (entry && entry->key != key) entry = entry->link;
        return entry;
    }

    void insert(std::string_view key, const TableLayout* layout, Arena& arena) {
        std::atomic<const Entry*>& bucket = buckets_[bucket_of(key)];
        // The entry is filled, with the old head as its link, before the store into the bucket
        // makes it visible. A reader therefore sees either the old chain or the complete new one.
        bucket = &(arena.make<Entry>() = {bucket, key, layout});
    }

private:
    static size_t bucket_of(std::string_view key) {
        uint32_t hash = 0;
        // The cast makes the result independent of whether char is signed, and overflow simply
        // wraps. "ab" gives 97 * 31 + 98 = 3105, which is bucket 3105 of 4001 or bucket 75 of 101.
        for (const char c : key) hash = hash * 31 + static_cast<uint8_t>(c);
        return hash % BucketCount;
    }

    std::array<std::atomic<const Entry*>, BucketCount> buckets_{};
};

using StoredLayouts = SharedTable<4001>;
using InvalidatedNames = SharedTable<101>;

/// The layouts of the drivers that would all build the same ones.
struct Partition {
    // Views a copy in the segment, not the memory of the process that added the partition.
    std::string_view client_identity;
    int32_t column_format;
    int16_t number_format;
    Partition* next;
    // Null until the first layout is stored.
    std::atomic<StoredLayouts*> stored;
};

// `magic` has to stay first: a process with another form of this record reads it to find out that
// it must leave the rest alone.
struct dbs_shm_cache {
    uint32_t magic;
    int32_t no_data_langs;
    Partition* partitions;
    std::atomic<InvalidatedNames*> invalidated;
    int32_t max_cache_size;  // 0 for no limit
    int32_t total_allocs;
    int32_t total_bytes;
    int32_t n_alloc_dd;
    int32_t dd_bytes;
    int32_t n_inval_dd;
    std::atomic<int32_t> hits;
    std::atomic<int32_t> invalid;
    std::atomic<int32_t> misses;
    // Not cleared again: after one refusal, nothing more is allocated for the cache, not even a
    // smaller block.
    bool full;
    uint8_t full_reported;  // refusals of room, the first of which is reported
};

// What this one process knows of the cache. A set `partition` means that it is attached.
struct Attachment {
    dbs_shm_cache* root = nullptr;
    Partition* partition = nullptr;
    bool explained = false;  // why the cache is not used
};

Attachment& attachment() {
    static Attachment instance;
    return instance;
}

int report_full_segment() {
    static bool reported = false;
    if (!std::exchange(reported, true)) log_mesg("SHM", 0, "dbs_shm: non_fatal: no more shared memory available");
    return 1;
}

// May return null; the handler replaces the usual reaction to a full segment for this one call.
void* allocate_in_segment(size_t size) {
    const ScopedShmFullHandler handler(report_full_segment);
    return shm_brk(size);
}

/// The cache's share of the segment, locked for as long as this lives. It throws `std::bad_alloc` when that is used up.
class CacheMemory final : public std::pmr::memory_resource {
public:
    explicit CacheMemory(dbs_shm_cache& root) : root_(root) {}

private:
    void* do_allocate(size_t size, size_t) override {
        // With a limit of 1000000 and 990000 bytes used, a block of 10000 still fits and one of
        // 10001 does not. cmp_less_equal keeps a negative remainder from turning into a huge
        // unsigned number.
        const bool fits =
            root_.max_cache_size == 0 || std::cmp_less_equal(size, root_.max_cache_size - root_.total_bytes);
        void* block = fits && !root_.full ? allocate_in_segment(size) : nullptr;
        if (!block) {
            // Stops at 255 instead of wrapping round to 0.
            if (root_.full_reported < UINT8_MAX) ++root_.full_reported;
            if (!std::exchange(root_.full, true)) report_limit();
            throw std::bad_alloc();
        }
        root_.total_bytes += static_cast<int32_t>(size);
        ++root_.total_allocs;
        return block;
    }

    // Blocks stay, because readers without the lock may still be using them. What a failed change
    // had already taken remains counted as well.
    void do_deallocate(void*, size_t, size_t) override {}
    bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }

    void report_limit() const {
        const KeepErrno keep;
        dbs_errno = E_QDM_MEMORY;
        dbs_mesg_open_flags("DD cache", kLogInfo);
        dbs_mesg_printf("Cache size limit reached. (resource shm_max_dd_cache_size)");
        dbs_mesg_printf("\nAllocated %d bytes. (# dbs_dd: %d)\n", root_.total_bytes, root_.n_alloc_dd);
        dbs_mesg_flush();
    }

    ShmLock lock_;
    dbs_shm_cache& root_;
};

/// Runs `change` with an arena in the cache, under the lock. False when the room ran out.
template <class Change>
bool change_cache(dbs_shm_cache& root, Change change) {
    // Declared before the arena, so that the arena is gone before the lock is released.
    CacheMemory memory(root);
    Arena arena(memory);
    try {
        change(arena);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void* slot() {
    return shm_slot(ShmSlot::driver_dictionary);
}

// Only the slot changes; the records stay in place for processes that are still reading them.
// Others notice the next time they look at the slot.
void disable_for_all() {
    const ShmLock lock;
    shm_set_slot(ShmSlot::driver_dictionary, kDisabled);
}

bool suits_this_process(const dbs_shm_cache& root) {
    return root.magic == kMagic && root.no_data_langs == al_lang_count();
}

/// Null when the cache is disabled.
dbs_shm_cache* find_or_create_root() {
    // Held over both the test and the creation, so that two processes starting together do not
    // each make a root.
    const ShmLock lock;
    if (!slot()) {
        auto* root = static_cast<dbs_shm_cache*>(allocate_in_segment(sizeof(dbs_shm_cache)));
        if (root) {
            // Sets all counters to zero and all pointers to null. The root's own size is not
            // counted in `total_bytes`.
            std::construct_at(root);
            root->magic = kMagic;
            root->no_data_langs = al_lang_count();
            root->max_cache_size = dbs_settings().shm_max_dd_cache_size;
        }
        // The root is published only after its fields are filled. Without room for it, the cache
        // is disabled for all processes rather than tried again by each.
        shm_set_slot(ShmSlot::driver_dictionary, root ? root : kDisabled);
    }
    return slot() == kDisabled ? nullptr : static_cast<dbs_shm_cache*>(slot());
}

// Must run under the lock, which change_cache provides; otherwise two processes could add the same
// partition.
Partition* find_or_add_partition(dbs_shm_cache& root, Arena& arena) {
    const AttServerRequest& client = dbs_get_server().client;
    for (Partition* partition = root.partitions; partition; partition = partition->next) {
        if (partition->client_identity == client.identity && partition->number_format == client.fformat &&
            partition->column_format == dbs_properties().column_format) {
            return partition;
        }
    }
    Partition& partition = arena.make<Partition>();
    partition.client_identity = as_text(arena.copy(client.identity));
    partition.column_format = dbs_properties().column_format;
    partition.number_format = client.fformat;
    partition.next = root.partitions;
    return root.partitions = &partition;
}

void log_statistics(const dbs_shm_cache& root) {
    dbs_log_trace(
        "\nShared database driver cache:\n\tno_data_langs    = %d\n\tmax_cache_size   = %d"
        "\n\tn_alloc_dd       = %d, # bytes = %d\n\ttotal allocs     = %d, # bytes = %d\n\tn_inval_dd       = %d"
        "\nCache efficiency:\n\tdbs_dd:   Hit %d, Invalid %d, Miss %d",
        root.no_data_langs, root.max_cache_size, root.n_alloc_dd, root.dd_bytes, root.total_allocs, root.total_bytes,
        root.n_inval_dd, root.hits.load(), root.invalid.load(), root.misses.load());
}

bool dbs_shm_attach() {
    if (attachment().partition) return true;
    dbs_shm_cache* root = find_or_create_root();
    if (!root || !suits_this_process(*root)) return false;
    // The root is remembered only after a partition was found or added, so a failure leaves this
    // process unattached.
    if (!change_cache(*root, [&](Arena& arena) { attachment().partition = find_or_add_partition(*root, arena); })) {
        return false;
    }
    attachment().root = root;
    log_statistics(*root);
    return true;
}

void explain_once() {
    if (std::exchange(attachment().explained, true)) return;
    const char* own_reason =
        dbs_get_server().client.no_references ? " : client ignores all references" : " : resource disabled";
    dbs_log_trace("\nShared DBS_DD's: Shared memory can not be used%s%s",
                  slot() == kDisabled ? " : disabled for all processes" : "",
                  dbs_settings().use_shm_info <= 0 ? own_reason : "");
}

bool dbs_shm_dd_usable() {
    if (dbs_is_audit_server()) return false;
    // Above 0 the cache is wanted, 0 leaves it alone, and below 0 it is to be disabled for
    // everyone. It is a reference: writing 0 turns the cache off for this process in later calls
    // too.
    int32_t& wanted = dbs_settings().use_shm_info;
    if (!shm_get_header()) {
        wanted = 0;
    } else if (slot() != kDisabled) {
        if (wanted < 0) {
            disable_for_all();
            dbs_log_trace("\nShared DBS_DD's: disable future use (all processes)");
        }
        // Such a client describes its tables without their references.
        if (wanted > 0 && !dbs_get_server().client.no_references && dbs_shm_attach()) return true;
        wanted = 0;
    }
    explain_once();
    return false;
}

// Names are listed without a company, so one entry covers the table in all companies and
// partitions.
bool is_invalidated(const dbs_shm_cache& root, std::string_view name) {
    const InvalidatedNames* names = root.invalidated;
    return names && names->find(name);
}

// Needs an attached process, since it reads the partition without a check.
const TableLayout* find_stored(std::string_view key) {
    const StoredLayouts* stored = attachment().partition->stored;
    const StoredLayouts::Entry* entry = stored ? stored->find(key) : nullptr;
    return entry ? entry->layout : nullptr;
}

}  // namespace

void dbs_shm_dd_get(std::string_view name, int compnr, const std::function<bool(const TableLayout&)>& load) {
    if (!dbs_shm_dd_usable()) return;
    dbs_shm_cache& root = *attachment().root;
    dbs_log_trace("\nSearch DBS_DD in shared memory for '%s' ", dbs_dd_key(name, compnr).c_str());
    // Comes before the search, because the stored layout of an invalidated table is still there
    // and would be found.
    if (is_invalidated(root, name)) {
        dbs_log_trace(" - Found but invalidated ");
        ++root.invalid;
        return;
    }
    // Layouts are stored under the physical company, so logical companies that map to the same one
    // share an entry.
    const Compnr physical = compnr_log_to_phys(dbs_company_map(name), static_cast<Compnr>(compnr));
    const TableLayout* layout = find_stored(dbs_dd_key(name, physical));
    dbs_log_trace(layout ? " - Found " : " - Not found ");
    if (layout && load(*layout)) {
        dbs_log_trace("\nRetrieving DBS_DD from shared memory completed successfully");
        ++root.hits;
        return;
    }
    // A layout that `load` rejects is invalidated for all processes, and the lookup still counts
    // as a miss.
    if (layout) {
        dbs_log_trace(" - Converting failed ");
        dbs_shm_dd_invalidate(name);
    }
    ++root.misses;
}

// Returns 0 also when there was nothing to do or the cache is not in use; -1 only when the room
// ran out.
int dbs_shm_dd_store(const dbs_dd& dd) {
    if (!dbs_shm_dd_usable()) return 0;
    dbs_shm_cache& root = *attachment().root;
    Partition& partition = *attachment().partition;
    const bool stored = change_cache(root, [&](Arena& arena) {
        // Asked under the lock, since another process may have filled the cache or invalidated the
        // table in the meantime.
        if (root.full || is_invalidated(root, dd.name)) return;
        const int32_t bytes_before = root.total_bytes;
        const std::string key = dbs_dd_key(dd.name, dd.phys_compnr);
        dbs_log_trace("\nStore dbs_dd in shared memory, key = '%s'", key.c_str());
        if (!partition.stored) {
            partition.stored = &arena.make<StoredLayouts>();
            dbs_log_trace(" - hash created");
        }
        // Two processes that both missed the layout may both come here; the second finds the first
        // one's copy and adds nothing.
        if (find_stored(key)) return dbs_log_trace(" - not saved (already done)");
        // What every company starts from: another process takes it for any of them, and its layer makes it the
        // company's own again.
        partition.stored.load()->insert(key, &dbs_copy_layout(dd.common_layout ? *dd.common_layout : dd, arena), arena);
        ++root.n_alloc_dd;
        // Counts what the arena drew for this change, which includes the hash table if it was
        // created just now.
        root.dd_bytes += root.total_bytes - bytes_before;
    });
    return stored ? 0 : -1;
}

int dbs_shm_dd_invalidate(std::string_view name) {
    if (dbs_is_audit_server()) return 0;
    dbs_log_trace("\nInvalidate DBS_DD in shared memory. tname = '%s'", std::string(name).c_str());
    // Goes by the slot and not by the attachment, so that a process that does not use the cache
    // itself can still invalidate a table for those that do.
    void* const found = slot();
    if (!found || found == kDisabled) return 0;
    auto& root = *static_cast<dbs_shm_cache*>(found);
    // Nothing may be written into records of another form, so the only way to stop the use of an
    // outdated layout is to disable the cache.
    if (!suits_this_process(root)) {
        dbs_log_trace(" - nothing done (version mismatch)");
        disable_for_all();
        return 0;
    }
    const bool recorded = change_cache(root, [&](Arena& arena) {
        if (is_invalidated(root, name)) return dbs_log_trace(" - already invalidated before");
        if (!root.invalidated) root.invalidated = &arena.make<InvalidatedNames>();
        root.invalidated.load()->insert(name, nullptr, arena);
        ++root.n_inval_dd;
        dbs_log_trace(" - invalidated");
    });
    if (recorded) return 0;
    if (!root.invalidated) dbs_log_trace(" - failed (no hash table)");
    // A name that could not be listed would leave its old layout in use, so the whole cache goes.
    // The lock of change_cache is released by now; disable_for_all takes its own.
    disable_for_all();
    return -1;
}

// Forgets only this process's view; the segment stays as it is, and the next use attaches again.
void dbs_shm_detach() {
    attachment() = {};
}

}  // namespace tarv::driver
