#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "driver/framework/sql/sql_request.h"

// A session's prepared statements, keyed by kind and text, so that cursors with the same text share one prepared
// statement "sN" and only declare cursors of their own. Bounded; the least fit statement is evicted.

namespace tarv::driver {

/// A table that a cached statement reads or writes.
struct CachedTable {
    std::string name;  // the database's name
    int16_t compnr = 0;

    bool operator==(const CachedTable&) const = default;
};

struct CachedStatement {
    std::string text;
    StatementKind kind = StatementKind::kSelect;
    int32_t number = 0;  // of its name "sN"
    int32_t references = 1;
    std::vector<CachedTable> tables;
};

/// How a victim is chosen: fewest references, with the least recently used among equals; or least recently used.
enum class EvictionPolicy { kLeastRecentlyUsed, kFewestReferences };

/// The value of `inf_stmt_least_fit_policy` that asks for fewest references.
inline constexpr int32_t kFewestReferencesPolicy = 2;

class StatementCache {
public:
    /// `free_statement` frees "sN" in the database: 0, or -1 with `dbs_errno` set. `detach_users` makes every cursor
    /// that uses the statement forget it, so that it prepares anew at its next execution.
    struct Hooks {
        std::function<int(int32_t number)> free_statement;
        std::function<void(const CachedStatement&)> detach_users;
    };

    StatementCache(size_t capacity, EvictionPolicy policy, Hooks hooks);
    StatementCache(const StatementCache&) = delete;
    ~StatementCache() = default;

    /// The statement of that kind and text, which becomes the most recently used, with one more reference.
    CachedStatement* lookup(std::string_view text, StatementKind kind);

    /// A new statement at the head; when the cache is full, the least fit is evicted first. Null, with `dbs_errno` of
    /// the failed FREE, when that eviction failed.
    CachedStatement* make(std::string text, StatementKind kind, std::vector<CachedTable> tables, int32_t number);

    /// A cursor that used the statement is freed.
    static void release(CachedStatement& statement) { --statement.references; }

    /// 0 after an eviction, 1 when the cache is empty, -1 when the FREE failed.
    int evict();

    /// Frees every statement, reporting failures and going on; at session close.
    void free_all();

    /// Frees every statement that names the table in that company.
    void purge_table(std::string_view name, int16_t compnr);

    size_t size() const { return ring_.size(); }

    /// From the most recently used to the least.
    const std::list<CachedStatement>& statements() const { return ring_; }

private:
    using Ring = std::list<CachedStatement>;

    Ring::iterator victim();
    /// Takes the statement out, detaches its users and frees it in the database and in memory; 0 or -1.
    int remove(Ring::iterator statement);

    size_t capacity_;
    EvictionPolicy policy_;
    Hooks hooks_;
    Ring ring_;  // the front is the head: the most recently made or used
};

}  // namespace tarv::driver
