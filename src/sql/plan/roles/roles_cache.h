// The process-wide cache of what the user's roles allow of a table in a company: built once for each table name and
// company number, and never changed while the process runs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sql/base/hash_table.h"
#include "sql/plan/conditions/search_condition.h"

namespace tarv {

/// The first eight bytes of a table name (NUL-filled when shorter) and the company number that the caller asked for.
struct SQLRolesCacheKey {
    SQLRolesCacheKey(std::string_view table, int32_t compnr);

    std::array<char, 8> name{};
    int32_t compnr = 0;

    bool operator==(const SQLRolesCacheKey&) const = default;
};

/// The sum of (i + 1) times the signed byte i of the name, plus 9 times the company number, in 32-bit arithmetic.
struct SQLRolesCacheHash {
    size_t operator()(const SQLRolesCacheKey& key) const;
};

/// The bucket count of the roles cache: the first of the engine's primes that is at least 2000.
inline constexpr int32_t kRolesCacheBuckets = 3067;

/// The bucket of a key: its hash, as unsigned 32-bit value, modulo the bucket count.
uint32_t sql_roles_cache_bucket(const SQLRolesCacheKey& key);

/// A cached outcome of building a table's role condition.
class SQLRolesCachedElement {
public:
    virtual ~SQLRolesCachedElement() = default;
    /// The cached condition, null for no restriction, and whether it reads multi-language texts; an element that
    /// holds a failure throws it again.
    virtual void Retrieve(const SQLVTSCSearchCond*& condition, int32_t& language_used) const = 0;
};

/// A condition that the build gave, or none; `language_used` is the statement's language-dependence flag as it
/// stood after the build.
class SQLRolesCachedSearchCond : public SQLRolesCachedElement {
public:
    SQLRolesCachedSearchCond(SQLVTSCSearchCondPtr condition, int32_t language_used)
        : condition(std::move(condition)), language_used(language_used) {}

    void Retrieve(const SQLVTSCSearchCond*& out, int32_t& language) const override {
        out = condition.get();
        language = language_used;
    }

    /// The rows of `table` in company `compnr` that the user's roles allow: a new evaluable condition owned by
    /// the caller, or null when no restriction applies. The first call for a table name and company builds the
    /// condition and caches it, or caches the SQLException or allocation failure that the build raised, which every
    /// later call raises again. A cached condition that reads multi-language texts sets the statement's
    /// language-dependence flag.
    static SQLSearchCondPtr Get(SQLVTreeData& data, std::string_view table, int32_t compnr,
                                const SQLVTCreateRSContext& context);

private:
    SQLVTSCSearchCondPtr condition;
    int32_t language_used;
};

/// A build that failed with an SQLException: its code, native number and message.
class SQLRolesCachedException : public SQLRolesCachedElement {
public:
    SQLRolesCachedException(std::string_view code, int32_t native, std::string message)
        : code(code.substr(0, 5)), native(native), message(std::move(message)) {}

    [[noreturn]] void Retrieve(const SQLVTSCSearchCond*&, int32_t&) const override;

private:
    std::string code;
    int32_t native;
    std::string message;
};

/// A build that ran out of memory.
class SQLRolesCachedBadAlloc : public SQLRolesCachedElement {
public:
    [[noreturn]] void Retrieve(const SQLVTSCSearchCond*&, int32_t&) const override;
};

/// An element of the cache with the number of its insertion, which orders the walk within a bucket.
struct SQLRolesCacheEntry {
    std::unique_ptr<SQLRolesCachedElement> element;
    uint64_t inserted = 0;
};

using SQLRolesCache = SQLHashTable<SQLRolesCacheKey, SQLRolesCacheEntry, SQLRolesCacheHash>;

/// Makes the cache when there is none; the first use makes it too.
void sql_roles_cache_create();
/// Deletes every element with its condition; the next use starts an empty cache.
void sql_roles_cache_destroy();
/// The element of the key; counts a lookup, and a hit when found. Throws HashExNotExists when absent.
SQLRolesCachedElement& sql_roles_cache_find(const SQLRolesCacheKey& key);
/// Adds the element; the caller inserts only after a failed find. A failure leaves the cache as it was.
void sql_roles_cache_insert(const SQLRolesCacheKey& key, std::unique_ptr<SQLRolesCachedElement> element);
/// A walk over every entry, bucket by bucket from bucket 0 and the newest first within a bucket: whether there is a
/// first, then a next, entry; the current entry's element.
bool sql_roles_cache_first();
bool sql_roles_cache_next();
SQLRolesCachedElement& sql_roles_cache_current();
/// Hits over lookups, 0 before any lookup.
double sql_roles_cache_hit_ratio();

}  // namespace tarv
