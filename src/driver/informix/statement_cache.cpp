/*
 * Keeps prepared statements in one list ordered by last use and frees them in the database as they
 * leave it. Callers try lookup first and call make only on null, since make does not look for
 * duplicates. Eviction, purge and free_all take statements out through remove, which detaches the
 * cursors before it frees anything. List nodes are spliced and not copied, so a returned pointer
 * stays valid until its statement is removed.
 */
#include "driver/informix/statement_cache.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/log.h"

namespace tarv::driver {
namespace {

void trace_put(const CachedStatement& statement) {
    dbs_log_trace("\nSTMT_CACHE: Put Inf. stmt [%p] in list: ID = %d\n", static_cast<const void*>(&statement),
                  statement.number);
}

}  // namespace

// A capacity of 0 is raised to 1, so a full cache is never empty and make always has a victim to
// evict.
StatementCache::StatementCache(size_t capacity, EvictionPolicy policy, Hooks hooks)
    : capacity_(std::max<size_t>(capacity, 1)), policy_(policy), hooks_(std::move(hooks)) {}

CachedStatement* StatementCache::lookup(std::string_view text, StatementKind kind) {
    const auto found = std::ranges::find_if(ring_, [&](const CachedStatement& statement) {
        return statement.kind == kind && statement.text.size() == text.size() && statement.text == text;
    });
    if (found == ring_.end()) return nullptr;
    // The count is taken back by release, but a count of 0 removes nothing; it only makes the
    // statement a likelier victim under kFewestReferences.
    ++found->references;
    dbs_log_trace("STMT_CACHE: Refresh Stmt Q on New Ref...\n");
    dbs_log_trace("STMT_CACHE: Removing statement [%p] id:(%d) from list.\n", static_cast<void*>(&*found),
                  found->number);
    dbs_log_trace("STMT_CACHE: Removing statement - Done\n");
    trace_put(*found);
    ring_.splice(ring_.begin(), ring_, found);
    dbs_log_trace("\nSTMT_CACHE: Put Inf. stmt [%p] in list - Done\n", static_cast<void*>(&*found));
    dbs_log_trace("STMT_CACHE: Refresh done.\n");
    dbs_log_trace("\nSTMT_CACHE: # Ref ON ID %d = %d\n", found->references, found->number);
    return &*found;
}

CachedStatement* StatementCache::make(std::string text, StatementKind kind, std::vector<CachedTable> tables,
                                      int32_t number) {
    // The node is built in a list of its own, so the eviction below cannot choose it, and it is
    // dropped with that list when the eviction fails.
    Ring made;
    made.push_front({std::move(text), kind, number, 1, std::move(tables)});
    CachedStatement& statement = made.front();
    dbs_log_trace("\nMake inf statement:%p\n", static_cast<void*>(&statement));
    trace_put(statement);
    // A failed FREE has still taken the victim out of the list, so the next call finds room.
    if (ring_.size() >= capacity_ && evict() < 0) return nullptr;
    ring_.splice(ring_.begin(), made);
    dbs_log_trace("\nSTMT_CACHE: Put Inf. stmt [%p] in list - Done\n", static_cast<void*>(&statement));
    dbs_log_trace("STMT_CACHE: Allocate new STMT ID %d\n", number);
    return &statement;
}

// The list must not be empty, because the choice starts from its last element.
StatementCache::Ring::iterator StatementCache::victim() {
    if (policy_ != EvictionPolicy::kFewestReferences) {
        const auto chosen = std::prev(ring_.end());
        dbs_log_trace("STMT_CACHE: Victim[%p] ID %d\n", static_cast<void*>(&*chosen), chosen->number);
        return chosen;
    }
    dbs_log_trace("\nSTMT_CACHE: Getting stmt with least no. of refs\n");
    // From the least recently used on, so that it wins among equal counts.
    auto chosen = std::prev(ring_.end());
    // With counts of 2, 1, 3, 1 from front to back, the last element wins: the strict comparison
    // lets one nearer the front replace it only with a smaller count.
    for (auto it = chosen; it != ring_.begin();) {
        --it;
        if (it->references < chosen->references) chosen = it;
    }
    dbs_log_trace("STMT_CACHE: Getting stmt with least no. of refs - Done. Victim[%p] ID %d\n",
                  static_cast<void*>(&*chosen), chosen->number);
    return chosen;
}

// Detaching comes first, while the statement still exists for the hook to match. The number is
// copied because the erase destroys the statement, and the entry is gone even when the FREE then
// fails.
int StatementCache::remove(Ring::iterator statement) {
    dbs_log_trace("\nUpdating cursors on stmt[%p]\n", static_cast<void*>(&*statement));
    hooks_.detach_users(*statement);
    dbs_log_trace("Updating cursors - Done\n");
    const int32_t number = statement->number;
    ring_.erase(statement);
    // The FREE traces its own outcome.
    return hooks_.free_statement(number) < 0 ? -1 : 0;
}

int StatementCache::evict() {
    if (ring_.empty()) return 1;
    dbs_log_trace("\nSTMT_CACHE: Removing least fit statement\n");
    const auto chosen = victim();
    if (remove(chosen) < 0) return -1;
    dbs_log_trace("\nSTMT_CACHE: Removing least fit statement - Done\n");
    return 0;
}

// The loop ends even if every FREE fails, because remove takes the front element out in either
// case.
void StatementCache::free_all() {
    dbs_log_trace("\nFree Statement Pool...\n");
    while (!ring_.empty()) remove(ring_.begin());
    dbs_log_trace("\nDone.\n");
}

void StatementCache::purge_table(std::string_view name, int16_t compnr) {
    dbs_log_trace("\nSearching cache for linked statements [table : %.*s]\n", static_cast<int>(name.size()),
                  name.data());
    for (auto it = ring_.begin(); it != ring_.end();) {
        // One matching table is enough, but name and company must agree in the same entry.
        const bool names_it = std::ranges::any_of(
            it->tables, [&](const CachedTable& table) { return table.name == name && table.compnr == compnr; });
        if (!names_it) {
            ++it;
            continue;
        }
        dbs_log_trace("\nFound: Statement[%d]\n", it->number);
        // The iterator moves on before the erase, which would otherwise invalidate it.
        remove(it++);
    }
    dbs_log_trace("\nNo statements found\n");
}

}  // namespace tarv::driver
