/*
 * Keeps one outcome for each table and company key, a condition or a failure, in a state that is
 * made on first use and dropped as a whole. The elements belong to the hash table; the walk holds
 * plain pointers to them, collected by sql_roles_cache_first, so a walk must start there and does
 * not see later insertions.
 */
#include "sql/plan/roles/roles_cache.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "sql/base/exceptions.h"

namespace tarv {
namespace {

// The cache is made at start, but its buckets only with its first entry: a program that reads no table with a role
// condition never touches them.
struct RolesCacheState {
    SQLRolesCache table{0};
    uint64_t insertions = 0;
    std::vector<SQLRolesCachedElement*> walk;
    size_t walk_position = 0;
};

std::optional<RolesCacheState>& cache_state() {
    static std::optional<RolesCacheState> state;
    return state;
}

RolesCacheState& cache() {
    std::optional<RolesCacheState>& state = cache_state();
    if (!state) state.emplace();
    return *state;
}

}  // namespace

// A name of eight bytes or more fills the array without a closing NUL, so the array cannot be read
// as a C string.
SQLRolesCacheKey::SQLRolesCacheKey(std::string_view table, int32_t compnr) : compnr(compnr) {
    table.substr(0, name.size()).copy(name.data(), name.size());
}

// Example: name "ab" and company 812 give 1 * 97 + 2 * 98 + 9 * 812 = 7601, and bucket 7601 % 3067
// = 1467. The cast to signed char makes bytes above 127 count as negative on every platform.
size_t SQLRolesCacheHash::operator()(const SQLRolesCacheKey& key) const {
    uint32_t hash = 0;
    for (size_t i = 0; i < key.name.size(); ++i)
        hash += static_cast<uint32_t>(i + 1) *
                static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(key.name[i])));
    hash += 9U * static_cast<uint32_t>(key.compnr);
    return hash;
}

uint32_t sql_roles_cache_bucket(const SQLRolesCacheKey& key) {
    return static_cast<uint32_t>(SQLRolesCacheHash()(key)) % kRolesCacheBuckets;
}

void SQLRolesCachedException::Retrieve(const SQLVTSCSearchCond*&, int32_t&) const {
    throw SQLException(code, native, message);
}

void SQLRolesCachedBadAlloc::Retrieve(const SQLVTSCSearchCond*&, int32_t&) const {
    throw std::bad_alloc();
}

void sql_roles_cache_create() {
    cache();
}

void sql_roles_cache_destroy() {
    cache_state().reset();
}

SQLRolesCachedElement& sql_roles_cache_find(const SQLRolesCacheKey& key) {
    return *cache().table.Find(key).element;
}

void sql_roles_cache_insert(const SQLRolesCacheKey& key, std::unique_ptr<SQLRolesCachedElement> element) {
    RolesCacheState& state = cache();
    if (state.insertions == 0) state.table.Reserve(kRolesCacheBuckets / 2);
    state.table.Insert(key, {std::move(element), state.insertions + 1});
    // Counted only after Insert has succeeded, so a failed insertion uses up no number; the first
    // entry has number 1.
    ++state.insertions;
}

bool sql_roles_cache_first() {
    RolesCacheState& state = cache();
    struct Place {
        uint32_t bucket;
        uint64_t inserted;
        SQLRolesCachedElement* element;
    };
    std::vector<Place> places;
    state.table.ForEach([&](const SQLRolesCacheKey& key, SQLRolesCacheEntry& entry) {
        places.push_back({sql_roles_cache_bucket(key), entry.inserted, entry.element.get()});
    });
    // The order comes from this sort and not from the table, so it holds however the table stores
    // its entries.
    std::ranges::sort(places, [](const Place& a, const Place& b) {
        return a.bucket != b.bucket ? a.bucket < b.bucket : a.inserted > b.inserted;
    });
    state.walk.clear();
    state.walk_position = 0;
    for (const Place& place : places) state.walk.push_back(place.element);
    return !state.walk.empty();
}

bool sql_roles_cache_next() {
    RolesCacheState& state = cache();
    // The position stops at the end, so further calls keep answering false.
    if (state.walk_position < state.walk.size()) ++state.walk_position;
    return state.walk_position < state.walk.size();
}

SQLRolesCachedElement& sql_roles_cache_current() {
    RolesCacheState& state = cache();
    if (state.walk_position >= state.walk.size())
        sql_internal_error(__FILE__, __LINE__, "sql_roles_cache_current() called without a current entry");
    return *state.walk[state.walk_position];
}

double sql_roles_cache_hit_ratio() {
    return cache().table.HitRatio();
}

}  // namespace tarv
