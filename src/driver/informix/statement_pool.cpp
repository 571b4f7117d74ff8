/*
 * Lends numbered prepared statements to the users of a session and takes them back. An entry from
 * get_q_info starts in ring 0, gets its statement from inf_pool_prepare, runs through
 * inf_pool_execute and is blanked by inf_pool_close followed by inf_pool_free. Between calls an
 * entry sits in one list, a ring or the free list, and `at` is its iterator there, so it must be
 * unlinked before it is put elsewhere. The database calls act on the current connection; the table
 * actions make the session's connection current before they come here.
 */
#include "driver/informix/statement_pool.h"

#include <cstdlib>
#include <new>
#include <optional>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/informix/errors.h"
#include "driver/informix/library.h"
#include "driver/informix/operations.h"
#include "driver/informix/records.h"
#include "driver/informix/settings.h"
#include "env/log/log.h"
#include "env/settings/variables.h"

namespace tarv::driver {
namespace {

constexpr int32_t kOutOfServerMemory = -208;
constexpr int32_t kTooManyStatements = -257;
constexpr int32_t kDefaultReleaseCount = 25;

/// The rings from which an entry is taken, or freed, first.
constexpr int kUseOrder[kPoolStateLists] = {6, 1, 0, 5, 4, 3, 2};

/// The kinds whose statement has a cursor declared beside it.
bool declares(const inf_q_info& entry) {
    // The plan flags must be set before the prepare, because they decide whether a DECLARE
    // follows. A lock statement, kind 3, falls through to false and lives as a bare statement.
    return entry.kind == kPoolHeldCursor || entry.kind == kPoolCursor ||
           (entry.kind == kPoolPlanCursor && (entry.plan_flags & kPoolPlanWithChildren));
}

// Positive codes pass as success, with the exception of kNotFound.
bool failed(int32_t code) {
    return code < 0 || code == esql::kNotFound;
}

esql::Named* locate(const std::string& name, int32_t usage) {
    return esql_calls.esql_locate(name.c_str(), usage);
}

/// The entries that share the connection: the session's, or in shared-connection mode every session's.
int32_t connection_count(const inf_session& session) {
    // `pooled` rises in get_q_info and falls in inf_pool_free_all, so like `entries.size()` it
    // counts allocated entries, the free ones included.
    const inf_server* server = inf_server_state();
    const bool shared = server && (inf_resources().inf_init & kInfSharedConnection);
    return shared ? server->pooled : static_cast<int32_t>(session.pool.entries.size());
}

// Needs `state` and `at` to describe the ring that holds the entry now: erasing through another
// list's iterator is undefined behaviour. Afterwards `at` is stale until the entry is linked
// again.
void unlink(StatementPool& pool, inf_q_info& entry) {
    pool.rings[static_cast<size_t>(entry.state)].erase(entry.at);
}

void insert_at_head(StatementPool& pool, inf_q_info& entry, int32_t state) {
    entry.state = state;
    auto& ring = pool.rings[static_cast<size_t>(state)];
    ring.push_front(&entry);
    entry.at = ring.begin();
}

// `state` still names the old ring here, so an entry on the free list must not be passed to
// unlink.
void put_on_free_list(StatementPool& pool, inf_q_info& entry) {
    pool.free.push_front(&entry);
    entry.at = pool.free.begin();
}

/// The owner that held the entry before loses its hold.
void drop_owner(inf_q_info& entry) {
    // The owner may have pointed its link at another entry meanwhile, so the link is cleared only
    // while it still names this one. The pointer is followed here, so the owner's variable must
    // live as long as the hold.
    if (entry.owner_link && *entry.owner_link == &entry) *entry.owner_link = nullptr;
    entry.owner_link = nullptr;
    entry.owner = nullptr;
}

/// Takes a victim out of its ring and frees it in the database; it goes to the free list either way.
int free_victim(StatementPool& pool, inf_q_info& entry) {
    dbs_log_trace("victim q_info %d\n", entry.cursor);
    unlink(pool, entry);
    // Closing comes first because inf_pool_free clears the flags that tell whether a cursor is
    // open. A failed close does not stop the free, so the entry is blank when it reaches the free
    // list.
    const int closed = inf_pool_close(entry);
    const int freed = inf_pool_free(entry);
    put_on_free_list(pool, entry);
    return closed < 0 || freed < 0 ? -1 : 0;
}

int32_t release_count() {
    // The value must be a positive number to its last character: "40" gives 40, while "40x", "0"
    // and "-3" give the default of 25.
    const std::optional<std::string> value = al_getenv("INF_RELEASE_COUNT");
    if (!value || value->empty()) return kDefaultReleaseCount;
    char* end = nullptr;
    const long count = std::strtol(value->c_str(), &end, 10);
    return *end == '\0' && count > 0 && count <= INT32_MAX ? static_cast<int32_t>(count) : kDefaultReleaseCount;
}

/// One PREPARE of the entry's statement, with the DECLARE of its cursor; the SQLCODE of the step that failed.
int32_t prepare_once(const std::string& text, inf_q_info& entry) {
    const std::string statement = inf_statement_name(entry.statement);
    {
        // The block ends the parse measurement before that of the DECLARE begins.
        const MeasuredCall measured(StatKind::kParse);
        if (const int32_t code = esql_calls.esql_prepare(statement.c_str(), text.c_str()); failed(code)) return code;
    }
    if (!declares(entry)) return 0;
    const std::string cursor = inf_cursor_name(entry.cursor);
    esql::Named* declared = locate(cursor, esql::kLocateNewCursor);
    // The second lookup is skipped when the first fails, so the status read below still belongs to
    // the lookup that failed. A lookup returns a pointer and has no code of its own.
    esql::Named* prepared = declared ? locate(statement, esql::kLocateDeclaredStatement) : nullptr;
    const int32_t options = entry.kind == kPoolHeldCursor && entry.with_hold ? esql::kDeclareWithHold : 0;
    const MeasuredCall measured(StatKind::kDefine);
    if (!prepared) return esql_calls.esql_status()->sqlcode;
    return esql_calls.esql_declare(declared, cursor.c_str(), prepared, options);
}

void set_deferred_prepare(const inf_q_info& entry) {
    // The setting takes no entry and so outlasts one prepare. That is why it is switched off for
    // the other kinds as well as on for kind 2.
    if (!(inf_resources().inf_init & kInfDeferInsertPrepare) || *esql_calls.esql_fetch_array_setting() != 0) return;
    const bool defer = entry.kind == kPoolHeldCursor;
    dbs_log_flagged(kDbsLogSql, defer ? "SQL> set deferred_prepare enabled\n" : "SQL> set deferred_prepare disabled\n");
    esql_calls.esql_set_deferred_prepare(defer ? 1 : 0);
}

}  // namespace

inf_q_info* get_q_info(inf_session& session, inf_q_info** owner_link, int32_t kind, const void* owner) {
    StatementPool& pool = session.pool;
    inf_q_info* entry = nullptr;
    if (kind == kPoolLockStatement) {
        // The owner gets its entry back with text and flags intact, which lets it skip the
        // PREPARE. The entry keeps its place, so the ring is ordered by when entries were handed
        // out, not by last use.
        for (inf_q_info* held : pool.rings[0]) {
            if (held->owner != owner || held->kind != kPoolLockStatement) continue;
            // The same link asking again keeps its hold; a different one takes over, and the
            // earlier link is set to null.
            if (held->owner_link != owner_link) drop_owner(*held);
            held->owner = owner;
            held->owner_link = owner_link;
            if (owner_link) *owner_link = held;
            return held;
        }
    }
    if (!pool.free.empty()) {
        entry = pool.free.front();
        pool.free.pop_front();
        dbs_log_trace("In get_q_info GOT FREE %d\n", entry->cursor);
    } else if (static_cast<int32_t>(pool.entries.size()) >= pool.limit || pool.limit_reached) {
        // A nonzero `limit_reached` forces reuse below the limit too: with a limit of 100 and 40
        // entries, a mark of 40 still sends the request here. `limit` must be set beforehand,
        // since an empty pool already meets a limit of 0.
        entry = get_used_entry(session);
        if (!entry) return nullptr;
        dbs_log_trace("In get_q_info GOT USED %d\n", entry->cursor);
    } else {
        try {
            entry = &pool.entries.emplace_back();
        } catch (const std::bad_alloc&) {
            dbs_fail(E_QDM_MEMORY);
            return nullptr;
        }
        // The numbers are given once and stay with the entry through each reuse, so a new user
        // prepares under the same "sN" and "cN".
        NameNumbers& names = inf_names_of(session);
        entry->cursor = names.next_cursor();
        entry->statement = names.next_statement();
        if (inf_server* server = inf_server_state()) ++server->pooled;
        dbs_log_trace("In get_q_info GOT NEW %d\n", entry->cursor);
    }
    // An entry whose close failed in get_used_entry went to the free list without a reset and can
    // still have an owner, which loses its hold here.
    drop_owner(*entry);
    entry->owner = owner;
    entry->owner_link = owner_link;
    if (owner_link) *owner_link = entry;
    entry->kind = kind;
    // This bit is set before a PREPARE has run; kEntryStatementMade is the one that tells whether
    // the statement exists.
    entry->flags = kEntryPrepared;
    entry->text.clear();
    insert_at_head(pool, *entry, 0);
    return entry;
}

inf_q_info* get_used_entry(inf_session& session) {
    StatementPool& pool = session.pool;
    for (const int state : kUseOrder) {
        auto& ring = pool.rings[static_cast<size_t>(state)];
        if (ring.empty()) continue;
        inf_q_info& entry = *ring.back();
        unlink(pool, entry);
        const int closed = inf_pool_close(entry);
        // A failed close skips the free. Either failure ends the search with null instead of
        // trying the next entry, and a later get_q_info finds this one on the free list.
        if (closed < 0 || inf_pool_free(entry) < 0) {
            put_on_free_list(pool, entry);
            return nullptr;
        }
        // The entry is in no list at this point; get_q_info links it into ring 0.
        return &entry;
    }
    log_mesg("get_used_entry", 0, "No entry found in get_used_entry. Error %d.\n", E_QDM_BAD_CURSOR);
    dbs_fail(E_QDM_BAD_CURSOR);
    return nullptr;
}

void release_qinfo(const void* owner, inf_session& session, inf_q_info* entry) {
    StatementPool& pool = session.pool;
    dbs_log_trace("In release_qinfo cursor %p inf_session %p (%d)\n", owner, static_cast<void*>(&session), session.sid);
    int32_t left = owner ? INT32_MAX : release_count();
    if (!owner) dbs_log_trace("In release_qinfo free_count = %d\n", left);
    for (auto& ring : pool.rings) {
        // The iterator moves on before the victim is freed, because free_victim erases the
        // victim's node. Rings are walked from 0 up and from the newest entry, unlike in
        // get_used_entry: with a count of 25 and 30 other entries in ring 0, the 25 newest go. A
        // failed FREE counts towards the total as well.
        for (auto it = ring.begin(); it != ring.end() && left > 0;) {
            inf_q_info& victim = **it++;
            if (owner ? victim.owner != owner : &victim == entry) continue;
            free_victim(pool, victim);
            --left;
        }
    }
}

void inf_pool_free_all(inf_session& session) {
    StatementPool& pool = session.pool;
    for (const int state : kUseOrder) {
        auto& ring = pool.rings[static_cast<size_t>(state)];
        while (!ring.empty()) free_victim(pool, *ring.front());
    }
    // The size is read before the entries are cleared, and it covers those that were already free,
    // as they were counted when they were made.
    if (inf_server* server = inf_server_state()) server->pooled -= static_cast<int32_t>(pool.entries.size());
    pool.free.clear();
    pool.entries.clear();
}

int inf_pool_close_cursors(inf_session& session) {
    for (auto& ring : session.pool.rings) {
        for (inf_q_info* entry : ring) {
            // inf_pool_close drops the open bit even when it fails, so a repeated call passes over
            // the cursor that failed.
            if ((entry->flags & kEntryCursorOpen) && inf_pool_close(*entry) < 0) return -1;
        }
    }
    return 0;
}

void inf_pool_mark_closed(inf_session& session) {
    for (auto& ring : session.pool.rings) {
        // No CLOSE is sent; with the open bit gone, a later inf_pool_close returns 0 without
        // calling the database.
        for (inf_q_info* entry : ring) entry->flags = (entry->flags & ~kEntryCursorOpen) | kEntryClosed;
    }
}

void inf_pool_limit_reached(inf_session& session) {
    // get_q_info tests only whether this is nonzero; the count itself serves the log.
    session.pool.limit_reached = connection_count(session);
    log_mesg(LogArea("INFORMIX_CURSOR", "inf_q_mgmt", 0), 0, "Max cursor limit (session %d) %d\n", session.sid,
             session.pool.limit_reached);
}

int inf_pool_prepare(const std::string& text, inf_q_info& entry, inf_session& session) {
    dbs_log_flagged(kDbsLogSql, "SQL> %s\n", text.c_str());
    bool retried_memory = false, retried_limit = false;
    // At most three attempts: the first, one more after -208 and one more after -257. The sequence
    // -208, -257, -208 fails at the third.
    for (;;) {
        set_deferred_prepare(entry);
        const int32_t code = prepare_once(text, entry);
        if (!failed(code)) break;
        if (code == kOutOfServerMemory && !retried_memory) {
            dbs_log_trace("PREPARE STMT ID %d ERROR 208 retry\n", entry.statement);
            retried_memory = session.pool.retried = true;
            // The entry being prepared is spared. Owners of the freed entries find their links
            // null and must ask for an entry again.
            release_qinfo(nullptr, session, &entry);
            continue;
        }
        if (code == kOutOfServerMemory) {
            dbs_log_trace("PREPARE STMT ID %d 208 Fail\n", entry.statement);
            log_mesg("PREPARE_208_FAIL", 0, "Informix 208 failure encountered on prepare statement.\n");
        } else if (code == kTooManyStatements) {
            // The mark is set before the retry and stays even when that succeeds, so later users
            // get reused entries.
            inf_pool_limit_reached(session);
            if (!retried_limit) {
                retried_limit = true;
                continue;
            }
            entry.flags = 0;
            return dbs_fail(E_QDM_BAD_CURSOR);
        }
        // With no flags left, inf_pool_free makes no database call for the entry, and
        // pooled_execute sees that it must prepare again.
        entry.flags = 0;
        dbs_errno = inf_report_last("PREPARE_STMT");
        dbs_log_trace("PREPARE STMT ID : %d ERROR\n", entry.statement);
        return -1;
    }
    // Text and flag change together, only after success, because pooled_execute relies on both to
    // skip a PREPARE.
    entry.text = text;
    entry.flags = kEntryPrepared | kEntryStatementMade;
    if (entry.kind == kPoolPlanCursor && (entry.plan_flags & kPoolPlanWithChildren))
        entry.flags |= kEntryCursorDeclared;
    dbs_log_trace("PREPARE STMT ID : %d\n", entry.statement);
    return 0;
}

int inf_pool_execute(inf_q_info& entry) {
    const std::string name = inf_statement_name(entry.statement);
    dbs_log_trace((entry.flags & kEntryUsingDescriptor) ? "\nESQL> exec sql execute :%s using descriptor sqlda"
                                                        : "\nESQL> exec sql execute :%s",
                  name.c_str());
    esql::Named* named = locate(name, esql::kLocateStatement);
    const MeasuredCall measured(StatKind::kExecute);
    // A failed lookup and a failed execute take the same path, and kNotFound counts as a failure
    // here too.
    if (!named || failed(esql_calls.esql_execute(named, nullptr))) {
        dbs_log_trace("EXECUTE STMT ID %d ERROR\n", entry.cursor);
        dbs_errno = inf_report_last("EXECUTE_STMT");
        return -1;
    }
    entry.flags |= kEntryExecuted;
    dbs_log_trace("EXECUTE STMT ID %d\n", entry.cursor);
    return 0;
}

int inf_pool_close(inf_q_info& entry) {
    // The open bit is read before it is overwritten. The flags change ahead of the call, so a
    // failed close is not tried again.
    const bool open = (entry.flags & kEntryCursorOpen) != 0;
    entry.flags = (entry.flags & ~kEntryCursorOpen) | kEntryClosed;
    return open ? inf_close(entry.cursor) : 0;
}

int inf_pool_free(inf_q_info& entry) {
    int result = 0;
    if (entry.flags & kEntryPrepared) {
        const auto free_named = [](const std::string& name) {
            dbs_log_trace("\nESQL> exec sql free :%s", name.c_str());
            esql::Named* named = locate(name, esql::kLocateToFree);
            return named && esql_calls.esql_free(named) >= 0;
        };
        // The chain stops at the first failure: when the cursor cannot be freed, no FREE is sent
        // for its statement.
        const bool cursor_freed =
            !(declares(entry) || (entry.flags & kEntryCursorDeclared)) || free_named(inf_cursor_name(entry.cursor));
        if (!cursor_freed || !free_named(inf_statement_name(entry.statement))) {
            dbs_errno = inf_report_last("FREE_STMT");
            dbs_log_trace("FREE STMT ID : %d ERROR\n", entry.statement);
            result = -1;
        }
    }
    // The reset leaves the numbers, `state` and `at` alone. The entry stays in its ring, and
    // moving it is up to the caller.
    drop_owner(entry);
    entry.kind = 0;
    entry.flags = 0;
    entry.plan_flags = 0;
    entry.with_hold = false;
    entry.text.clear();
    if (result == 0) dbs_log_trace("FREE STMT ID : %d\n", entry.statement);
    return result;
}

}  // namespace tarv::driver
