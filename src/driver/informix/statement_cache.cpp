#include "driver/informix/statement_cache.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/log.h"

namespace tarv::driver {

StatementCache::StatementCache(size_t capacity, EvictionPolicy policy, Hooks hooks)
    : capacity_(std::max<size_t>(capacity, 1)), policy_(policy), hooks_(std::move(hooks)) {}

CachedStatement* StatementCache::lookup(std::string_view text, StatementKind kind) {
    const auto found = std::ranges::find_if(ring_, [&](const CachedStatement& statement) {
        return statement.kind == kind && statement.text.size() == text.size() && statement.text == text;
    });
    if (found == ring_.end()) return nullptr;
    ++found->references;
    dbs_log_trace("STMT_CACHE: Refresh Stmt Q on New Ref...\n");
    ring_.splice(ring_.begin(), ring_, found);
    dbs_log_trace("STMT_CACHE: Refresh done.\n");
    dbs_log_trace("\nSTMT_CACHE: # Ref ON ID %d = %d\n", found->references, found->number);
    return &*found;
}

CachedStatement* StatementCache::make(std::string text, StatementKind kind, std::vector<CachedTable> tables,
                                      int32_t number) {
    dbs_log_trace("\nSTMT_CACHE: Put Inf. stmt ID = %d in list\n", number);
    if (ring_.size() >= capacity_ && evict() < 0) return nullptr;
    ring_.push_front({std::move(text), kind, number, 1, std::move(tables)});
    dbs_log_trace("STMT_CACHE: Allocate new STMT ID %d\n", number);
    return &ring_.front();
}

StatementCache::Ring::iterator StatementCache::victim() {
    if (policy_ != EvictionPolicy::kFewestReferences) return std::prev(ring_.end());
    dbs_log_trace("\nSTMT_CACHE: Getting stmt with least no. of refs\n");
    // From the least recently used on, so that it wins among equal counts.
    auto chosen = std::prev(ring_.end());
    for (auto it = chosen; it != ring_.begin();) {
        --it;
        if (it->references < chosen->references) chosen = it;
    }
    dbs_log_trace("STMT_CACHE: Getting stmt with least no. of refs - Done. Victim ID %d\n", chosen->number);
    return chosen;
}

int StatementCache::remove(Ring::iterator statement) {
    dbs_log_trace("\nUpdating cursors on stmt %d\n", statement->number);
    hooks_.detach_users(*statement);
    dbs_log_trace("Updating cursors - Done\n");
    const int32_t number = statement->number;
    ring_.erase(statement);
    if (hooks_.free_statement(number) < 0) {
        dbs_log_trace("FREE ID : (%d,%d) ERROR\n", number, 0);
        return -1;
    }
    dbs_log_trace("FREE STMT ID : %d\n", number);
    return 0;
}

int StatementCache::evict() {
    if (ring_.empty()) return 1;
    dbs_log_trace("\nSTMT_CACHE: Removing least fit statement\n");
    const auto chosen = victim();
    dbs_log_trace("STMT_CACHE: Victim ID %d\n", chosen->number);
    if (remove(chosen) < 0) return -1;
    dbs_log_trace("\nSTMT_CACHE: Removing least fit statement - Done\n");
    return 0;
}

void StatementCache::free_all() {
    dbs_log_trace("\nFree Statement Pool...\n");
    while (!ring_.empty()) remove(ring_.begin());
    dbs_log_trace("\nDone.\n");
}

void StatementCache::purge_table(std::string_view name, int16_t compnr) {
    dbs_log_trace("\nSearching cache for linked statements [table : %.*s]\n", static_cast<int>(name.size()),
                  name.data());
    for (auto it = ring_.begin(); it != ring_.end();) {
        const bool names_it = std::ranges::any_of(
            it->tables, [&](const CachedTable& table) { return table.name == name && table.compnr == compnr; });
        if (!names_it) {
            ++it;
            continue;
        }
        dbs_log_trace("\nFound: Statement[%d]\n", it->number);
        remove(it++);
    }
    dbs_log_trace("\nNo statements found\n");
}

}  // namespace tarv::driver
