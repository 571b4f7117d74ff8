#include "db/common/company_store.h"

#include <algorithm>
#include <span>
#include <utility>

#include "env/log/log.h"
#include "env/settings/resources.h"
#include "ipc/shm_store.h"
#include "util/process_state.h"

// A writer holds the allocation mutex throughout, and links a mapping in only when it is complete. So readers need no
// lock, and a writer that dies leaves nothing behind but unused memory.

namespace tarv {
namespace {

constexpr uint16_t kAreaMagic = 0xB501;

struct StoredSpec {
    const char* spec;
    std::span<CompanyPair> pairs;
};

struct StoredMapping {
    const char* key;
    std::span<StoredSpec> specs;
    StoredMapping* next;
};

struct CompanyArea {
    uint16_t magic;
    std::atomic<StoredMapping*> mappings;
};

/// After a failed store none is tried again, until the process turns to another environment.
bool& store_failed() {
    static bool& failed = forgettable(*new bool(false));
    return failed;
}

int c_compnr() {
    static bool reported = false;
    if (!std::exchange(reported, true)) log_mesg("SHM", 0, "c_compnr: non_fatal: not enough shared memory available");
    return 1;
}

/// use_shm_info:0 keeps this process's maps to itself; it still reads what other processes stored.
bool storing_allowed() {
    return !shm_is_detached() && ldres_get_value_by_name("use_shm_info") != "0";
}

/// Null when there is none, or when the slot holds something else.
CompanyArea* compnr_shm_area() {
    auto* area = static_cast<CompanyArea*>(shm_slot(ShmSlot::company_numbers));
    return area && area->magic == kAreaMagic ? area : nullptr;
}

CompanyArea* find_or_make_area() {
    if (!shm_slot(ShmSlot::company_numbers)) {
        if (CompanyArea* area = shm_new<CompanyArea>(shm_brk)) {
            area->magic = kAreaMagic;
            shm_set_slot(ShmSlot::company_numbers, area);
        }
    }
    return compnr_shm_area();
}

const StoredMapping* first_mapping() {
    const CompanyArea* area = shm_is_detached() ? nullptr : compnr_shm_area();
    return area ? area->mappings.load() : nullptr;
}

const StoredMapping* find_mapping(std::string_view key) {
    const StoredMapping* mapping = first_mapping();
    while (mapping && mapping->key != key) mapping = mapping->next;
    return mapping;
}

bool store_spec(StoredSpec& stored, const compnr_spec& spec) {
    CompanyPair* pairs = shm_new<CompanyPair>(shm_brk, spec.map.pairs.size());
    if (!pairs) return false;
    std::ranges::copy(spec.map.pairs, pairs);
    stored = {shm_strsave(spec.spec), {pairs, spec.map.pairs.size()}};
    return stored.spec != nullptr;
}

bool store_mapping(CompanyArea& area, std::string_view key, const CompanySpecs& specs) {
    StoredMapping* mapping = shm_new<StoredMapping>(shm_brk);
    StoredSpec* stored = shm_new<StoredSpec>(shm_brk, specs.size());
    const char* stored_key = shm_strsave(key);
    if (!mapping || !stored || !stored_key) return false;
    for (size_t i = 0; i < specs.size(); ++i) {
        if (!store_spec(stored[i], specs[i])) return false;
    }
    *mapping = {stored_key, {stored, specs.size()}, nullptr};
    push_front(area.mappings, mapping);
    return true;
}

}  // namespace

std::optional<CompanySpecs> compnr_shm_find(std::string_view key) {
    const StoredMapping* mapping = find_mapping(key);
    if (!mapping) return std::nullopt;
    CompanySpecs specs;
    for (const StoredSpec& stored : mapping->specs) {
        compnr_map& map = specs.emplace_back(stored.spec).map;
        for (const CompanyPair& pair : stored.pairs) {
            compnr_add_mapping(map, pair.physical, pair.logical, MappingMode::reading);
        }
    }
    return specs;
}

int compnr_shm_store(std::string_view key, const CompanySpecs& specs) {
    if (specs.empty() || !storing_allowed()) return 0;
    if (store_failed()) return -2;

    const ShmLock lock;
    const ScopedShmFullHandler not_fatal(c_compnr);
    if (find_mapping(key)) return 0;
    CompanyArea* area = find_or_make_area();
    store_failed() = !area || !store_mapping(*area, key, specs);
    return store_failed() ? -1 : 0;
}

std::vector<std::string> compnr_shm_keys() {
    std::vector<std::string> keys;
    for (const StoredMapping* mapping = first_mapping(); mapping; mapping = mapping->next)
        keys.emplace_back(mapping->key);
    return keys;
}

}  // namespace tarv
