#include "ipc/node_store.h"

#include <span>

#include "env/files/file_operations.h"
#include "ipc/shm_store.h"

namespace tarv {
namespace {

using Bucket = std::atomic<ShmNode*>;

constexpr int64_t kLoadTableBytesPerBucket = 3;
constexpr size_t kMaxHashedLength = 255;

struct NodeTable {
    ShmStoreHeader header;
    std::atomic<uint64_t> bucket_count;  // set last
    uint64_t multiplier;
    Bucket* by_file;
    Bucket* by_section;

    size_t hash(std::string_view context, std::string_view name) const {
        return (weighted_sum(context) % bucket_count + weighted_sum(name)) % bucket_count;
    }

    uint64_t weighted_sum(std::string_view text) const {
        uint64_t sum = 0;
        for (int32_t position = 1; const char c : text.substr(0, kMaxHashedLength)) {
            sum += static_cast<uint64_t>(static_cast<signed char>(c) * position++) * multiplier;
        }
        return sum;
    }
};

/// Null until it has buckets.
NodeTable* usable_table() {
    NodeTable* table = find_store<NodeTable>(kShmNodes);
    return table && table->bucket_count > 0 ? table : nullptr;
}

/// The sections of the tools packages are the same for every package combination.
bool is_tools_name(std::string_view section) {
    return section.starts_with("tt") || (!section.empty() && section.substr(1).starts_with("tt"));
}

Bucket& file_bucket(const NodeTable& table, std::string_view context, std::string_view path) {
    return table.by_file[table.hash(context, path)];
}

Bucket& section_bucket(const NodeTable& table, std::string_view context, std::string_view section) {
    return table.by_section[table.hash(is_tools_name(section) ? "" : context, section)];
}

bool shmFileUnchanged(const ShmNode& node) {
    if (ShmIsStatic() && !ShmLoadPossible()) return true;
    const std::optional<FileStatus> status = stream_stat(node.file_name);
    return status && modification_time(*status) == node.modified;
}

template <class Predicate>
const ShmNode* find_unchanged(const Bucket& bucket, Predicate matches) {
    for (const ShmNode* node = bucket; node; node = node->next) {
        if (matches(*node)) return shmFileUnchanged(*node) ? node : nullptr;
    }
    return nullptr;
}

/// A copy of `model` that is in no chain yet; null without memory.
ShmNode* shmNewNode(ShmAllocator allocate, const ShmNode& model) {
    void* memory = allocate(sizeof(ShmNode));
    if (!memory) return nullptr;
    ShmTrace(2, "   shmFillShmNode(%p) FN:'%s' SN:'%s' PC:'%s' shmObj:%p\n", memory, model.file_name, model.section,
             model.combination, model.object);
    return new (memory)
        ShmNode{model.file_name, model.section, model.combination, model.object, model.kind, model.modified, nullptr};
}

const ShmNode* unlink_node(Bucket& bucket, std::string_view path) {
    for (Bucket* link = &bucket; ShmNode* node = *link; link = &node->next) {
        if (node->file_name != path) continue;
        *link = node->next.load();
        return node;
    }
    return nullptr;
}

bool is_prime(uint64_t number) {
    for (uint64_t divisor = 2; divisor * divisor <= number; ++divisor) {
        if (number % divisor == 0) return false;
    }
    return number >= 2;
}

}  // namespace

uint64_t shmNextPrime(uint64_t number) {
    while (!is_prime(++number)) {
    }
    return number;
}

void shmInitNodeTable(ShmAllocator allocate) {
    if (shm_is_detached() || shm_slot(ShmSlot::objects)) return;
    NodeTable* table = shm_new<NodeTable>(allocate);
    if (!table) return;
    table->header = {kShmStoreVersion, kShmNodes};
    shm_set_slot(ShmSlot::objects, table);
}

void srddInitNodeArrays(ShmAllocator allocate, int64_t load_table_size) {
    NodeTable* table = find_store<NodeTable>(kShmNodes);
    if (!table || table->bucket_count > 0) return;
    const uint64_t count = shmNextPrime(load_table_size / kLoadTableBytesPerBucket);
    table->by_file = shm_new<Bucket>(allocate, count);
    table->by_section = shm_new<Bucket>(allocate, count);
    table->multiplier = shmNextPrime(count / 2);
    if (table->by_file && table->by_section) table->bucket_count = count;
}

int shmAddObjectToShm(ShmAllocator allocate, std::string_view context, std::string_view section, std::string_view path,
                      ShmObjectKind kind, void* object, const FileStatus& status) {
    const NodeTable* table = usable_table();
    if (!table || static_cast<int32_t>(kind) < 0 || section.empty() || path.empty()) return kShmAddFailed;

    const ShmNode* present = shmGetObjectByFN(path, context);
    if (present && (kind == ShmObjectKind::text_support || present->combination == context)) return kShmPresent;
    if (!stream_stat(path)) return kShmAddFailed;

    // The time is that of the file as it was read, in case it has been replaced since.
    const ShmNode model{shm_node_strsave(allocate, path),
                        shm_node_strsave(allocate, section),
                        shm_node_strsave(allocate, context),
                        object,
                        kind,
                        modification_time(status),
                        nullptr};
    if (!model.file_name || !model.section || !model.combination) return kShmAddFailed;

    ShmNode* by_file = shmNewNode(allocate, model);
    if (!by_file) return kShmAddFailed;
    if (kind != ShmObjectKind::text_support) {
        ShmNode* by_section = shmNewNode(allocate, model);
        if (!by_section) return kShmAddFailed;
        push_front(section_bucket(*table, context, section), by_section);
    }
    push_front(file_bucket(*table, context, path), by_file);
    return present ? kShmAddedAgain : kShmAdded;
}

const ShmNode* shmGetObjectByFN(std::string_view path, std::string_view context) {
    const NodeTable* table = usable_table();
    if (!table) return nullptr;
    return find_unchanged(file_bucket(*table, context, path),
                          [&](const ShmNode& node) { return node.file_name == path; });
}

const ShmNode* shmGetObjectBySN(std::string_view combination, std::string_view section) {
    const NodeTable* table = usable_table();
    if (!table) return nullptr;
    return find_unchanged(section_bucket(*table, combination, section), [&](const ShmNode& node) {
        return node.section == section && (is_tools_name(section) || node.combination == combination);
    });
}

int shmDeleteObject(std::string_view context, std::string_view section, std::string_view path) {
    const NodeTable* table = usable_table();
    const ShmNode* node = table ? unlink_node(file_bucket(*table, context, path), path) : nullptr;
    if (!node) return -1;
    if (node->kind == ShmObjectKind::text_support) return 0;
    return unlink_node(section_bucket(*table, context, section), path) ? 0 : -1;
}

void shmWalkNodes(const std::function<void(const ShmNode&)>& visit) {
    const NodeTable* table = usable_table();
    if (!table) return;
    for (const Bucket& bucket : std::span(table->by_file, table->bucket_count)) {
        for (const ShmNode* node = bucket; node; node = node->next) visit(*node);
    }
}

}  // namespace tarv
