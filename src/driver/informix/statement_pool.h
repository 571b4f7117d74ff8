#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>

// The statements that a session keeps in the database for its own commands, such as the lock of a table, each
// described by an entry that names its statement "sN" and cursor "cN". The pool bounds the session's statements:
// at the limit, or once the database has said that it holds no more, the least valuable entry is freed in the
// database and handed to the new user. The cursors of the framework keep their statements in their own open and break
// lists and in the statement cache.

namespace tarv::driver {

struct inf_session;

/// Bits of `inf_q_info::flags`.
enum PoolEntryFlag : uint32_t {
    kEntryPrepared = 0x1,
    kEntryStatementMade = 0x2,  // the PREPARE went through: the database holds "sN"
    kEntryCursorOpen = 0x4,
    kEntryExecuted = 0x8,
    kEntryClosed = 0x20,  // since the last commit or rollback
    kEntryCursorDeclared = 0x80,
    kEntryUsingDescriptor = 0x100,
};

/// What an entry's statement is; the kinds that declare a cursor beside it are freed cursor first.
enum PoolKind : int32_t {
    kPoolHeldCursor = 2,  // prepared deferred where that is allowed, declared WITH HOLD when its owner asks
    kPoolLockStatement = 3,
    kPoolPlanCursor = 5,  // declared only for a plan whose cursor has children
    kPoolCursor = 6,
};

/// The plan flag of a kind-5 entry that makes it declare its cursor.
inline constexpr uint32_t kPoolPlanWithChildren = 0x2000;

inline constexpr int kPoolStateLists = 7;

/// One pooled statement.
struct inf_q_info {
    const void* owner = nullptr;          // what uses it, or none
    inf_q_info** owner_link = nullptr;    // the owner's hold on it, cleared when another takes it
    int32_t state = 0;                    // the ring it sits in
    int32_t kind = 0;                     // a `PoolKind`
    uint32_t flags = 0;                   // `PoolEntryFlag`s
    uint32_t plan_flags = 0;              // of a kind-5 entry's plan
    bool with_hold = false;               // a kind-2 entry's owner asks for WITH HOLD
    int32_t statement = 0;                // of "sN"
    int32_t cursor = 0;                   // of "cN"
    std::string text;                     // what "sN" was prepared from
    std::list<inf_q_info*>::iterator at;  // its place in its ring, or on the free list
};

/// A session's entries: seven rings by state list, the newest at each ring's front, and the free list.
struct StatementPool {
    std::list<inf_q_info> entries;  // every entry that is allocated
    std::array<std::list<inf_q_info*>, kPoolStateLists> rings;
    std::list<inf_q_info*> free;
    int32_t limit = 0;          // of entries; the session's statement limit
    int32_t limit_reached = 0;  // the count at which the database held no more; 0 while it has not said so
    bool retried = false;       // a prepare met -208 and freed entries before it tried again

    /// Entries that hold a statement in the database: those not on the free list.
    size_t held() const { return entries.size() - free.size(); }
};

/// An entry for `owner`: its lock statement of kind 3 again when ring 0 holds one, else a free one, else, at the limit,
/// a used one freed in the database, else a new one. Null with `dbs_errno` 509 when none can be had, 501 without
/// memory. `*owner_link` is pointed at the entry.
inf_q_info* get_q_info(inf_session& session, inf_q_info** owner_link, int32_t kind, const void* owner);

/// The oldest entry of the first ring in the order 6, 1, 0, 5, 4, 3, 2 that has one, closed and freed in the
/// database. Null with `dbs_errno` 509 when every ring is empty, or when the FREE failed (the entry is then free).
inf_q_info* get_used_entry(inf_session& session);

/// With an owner, frees every entry of that owner; without, up to `INF_RELEASE_COUNT` (25) entries other than `entry`.
/// Each goes to the free list, also when its FREE failed.
void release_qinfo(const void* owner, inf_session& session, inf_q_info* entry);

/// Frees every entry in the database and in memory; at the close of the session.
void inf_pool_free_all(inf_session& session);

/// Closes the open cursors of the session's entries, before a commit or rollback: 0, or -1 at the first failure.
int inf_pool_close_cursors(inf_session& session);

/// After a commit or rollback: every entry's cursor counts as closed. (The cursors that a commit keeps open are the
/// framework's, which are not pooled.)
void inf_pool_mark_closed(inf_session& session);

/// The database holds no more statements for the session: from now on new users reuse entries.
void inf_pool_limit_reached(inf_session& session);

/// Prepares "sN" of the entry from `text`, declaring its cursor for the kinds that have one. -208 frees other entries
/// and tries once more; -257 marks the limit reached and tries once more, then gives 509. 0 or -1.
int inf_pool_prepare(const std::string& text, inf_q_info& entry, inf_session& session);
/// Executes "sN" without parameters. 0 or -1.
int inf_pool_execute(inf_q_info& entry);
/// Closes the entry's cursor when it is open; a closed one is only marked. 0 or -1.
int inf_pool_close(inf_q_info& entry);
/// Frees what the entry holds in the database, its cursor first, and resets it. 0 or -1; reset either way.
int inf_pool_free(inf_q_info& entry);

}  // namespace tarv::driver
