#include "db/common/commands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <source_location>
#include <span>

namespace tarv {
namespace {

struct Command {
    int code;
    const char* name;
    uint32_t flags = 0;
};

// The building blocks of the tables below. A locked read counts as a change: it starts a
// transaction and is refused in a read-only one. A delayed read does the same, but lacks
// kCommandLocks.
constexpr uint32_t kChanges = kCommandStartsTransaction | kCommandWrites;
constexpr uint32_t kLocked = kChanges | kCommandLocks;
constexpr uint32_t kDelayed = kChanges;

// Reading the first or last row needs nothing beforehand, a step needs an existing position, and a
// search by key needs the caller's record.
constexpr uint32_t kFindEnd = kCommandReads | kCommandMovesPosition;
constexpr uint32_t kFindStep = kFindEnd | kCommandNeedsPosition;
constexpr uint32_t kFindKey = kFindEnd | kCommandTakesRow;
// For the delayed and internal forms of db_curr, which leave the position alone. The plain and
// locked forms use kOnCurrent instead, which includes kCommandMovesPosition.
constexpr uint32_t kReadCurrent = kCommandReads | kCommandNeedsCurrentRow;
constexpr uint32_t kInsert = kChanges | kCommandInserts | kCommandChecksDomains | kCommandTakesRow;
constexpr uint32_t kUpdate = kChanges | kCommandUpdates | kCommandChecksDomains | kCommandTakesRow;
// Does not say where the row comes from, so each entry adds it: the current row for db_delete, the
// caller's record for the internal form.
constexpr uint32_t kDelete = kChanges | kCommandDeletes;
constexpr uint32_t kOnCurrent = kCommandNeedsCurrentRow | kCommandMovesPosition;

// Entries must stay in ascending order of code, here and in the tables below, because find_command
// does a binary search. An entry out of order may not be found, and its command would then
// silently lose its name and flags. Gaps between codes are allowed.
constexpr Command kRowCommands[] = {
    {DB_FIRST, "db_first", kFindEnd},
    {DB_FIRST_LOCKED, "db_first(locked)", kFindEnd | kLocked},
    {DB_LAST, "db_last", kFindEnd},
    {DB_LAST_LOCKED, "db_last(locked)", kFindEnd | kLocked},
    {DB_NEXT, "db_next", kFindStep},
    {DB_NEXT_LOCKED, "db_next(locked)", kFindStep | kLocked},
    {DB_PREV, "db_prev", kFindStep},
    {DB_PREV_LOCKED, "db_prev(locked)", kFindStep | kLocked},
    {DB_GT, "db_gt", kFindKey},
    {DB_GT_LOCKED, "db_gt(locked)", kFindKey | kLocked},
    {DB_GE, "db_ge", kFindKey},
    {DB_GE_LOCKED, "db_ge(locked)", kFindKey | kLocked},
    {DB_EQ, "db_eq", kFindKey},
    {DB_EQ_LOCKED, "db_eq(locked)", kFindKey | kLocked},
    {DB_CURR, "db_curr", kCommandReads | kOnCurrent},
    {DB_CURR_LOCKED, "db_curr(locked)", kCommandReads | kOnCurrent | kLocked},
    {DB_LT, "db_lt", kFindKey},
    {DB_LT_LOCKED, "db_lt(locked)", kFindKey | kLocked},
    {DB_LE, "db_le", kFindKey},
    {DB_LE_LOCKED, "db_le(locked)", kFindKey | kLocked},
    {DB_DELETE, "db_delete", kDelete | kCommandNeedsCurrentRow},
    {DB_INSERT, "db_insert", kInsert},
    {DB_UPDATE, "db_update", kUpdate | kOnCurrent | kCommandLocks},
    {DB_LOCK_REF, "db_lock_ref", kFindKey | kChanges},
    {DB_REPAIR_MLF, "db_repair_mlf", kCommandReads | kCommandTakesRow},

    {DB_FIRST_DELAYED, "db_first(delayed)", kFindEnd | kDelayed},
    {DB_LAST_DELAYED, "db_last(delayed)", kFindEnd | kDelayed},
    {DB_NEXT_DELAYED, "db_next(delayed)", kFindStep | kDelayed},
    {DB_PREV_DELAYED, "db_prev(delayed)", kFindStep | kDelayed},
    {DB_GT_DELAYED, "db_gt(delayed)", kFindKey | kDelayed},
    {DB_GE_DELAYED, "db_ge(delayed)", kFindKey | kDelayed},
    {DB_EQ_DELAYED, "db_eq(delayed)", kFindKey | kDelayed},
    {DB_CURR_DELAYED, "db_curr(delayed)", kReadCurrent | kDelayed},
    {DB_LT_DELAYED, "db_lt(delayed)", kFindKey | kDelayed},
    {DB_LE_DELAYED, "db_le(delayed)", kFindKey | kDelayed},
    {DB_DELETE_DELAYED, "db_delete(delayed)", kDelete | kCommandNeedsCurrentRow},
    {DB_UPDATE_DELAYED, "db_update(delayed)", kUpdate | kOnCurrent},
    {DB_CHECK_ROW_CHANGED, "db_check_row_changed", kChanges | kCommandTakesRow | kOnCurrent},

    {DB_FIRST_INTERNAL, "db_first(51)", kFindEnd | kLocked},
    {DB_LAST_INTERNAL, "db_last(51)", kFindEnd | kLocked},
    {DB_NEXT_INTERNAL, "db_next(51)", kFindStep | kLocked},
    {DB_PREV_INTERNAL, "db_prev(51)", kFindStep | kLocked},
    {DB_GT_INTERNAL, "db_gt(51)", kFindKey | kLocked},
    {DB_GE_INTERNAL, "db_ge(51)", kFindKey | kLocked},
    {DB_EQ_INTERNAL, "db_eq(51)", kFindKey | kLocked},
    {DB_CURR_INTERNAL, "db_curr(51)", kReadCurrent | kLocked},
    {DB_LT_INTERNAL, "db_lt(51)", kFindKey | kLocked},
    {DB_LE_INTERNAL, "db_le(51)", kFindKey | kLocked},
    {DB_DELETE_INTERNAL, "db_delete(51)", kDelete | kCommandTakesRow},
    {DB_INSERT_INTERNAL, "db_insert(51)", kInsert},
    {DB_UPDATE_INTERNAL, "db_update(51)", kUpdate},
    {DB_REFCNT_INTERNAL, "db_refcnt(51)", kChanges | kCommandUpdates | kCommandTakesRow},

    {DB_BUFFERED_INSERT, "insert(bfrd)"},
    {DB_BUFFERED_DELETE, "delete(bfrd)"},
    {DB_BUFFERED_UPDATE, "update(bfrd)"},
    {DB_BUFFERED_REFCNT, "refcnt(bfrd)"},
    {DB_BUFFERED_REFRESH, "refresh(bfrd)"},
    {DB_BUFFERED_COMPLEX_DELETE, "complex_del(bfrd)"},
    {DB_BUFFERED_COMPLEX_UPDATE, "complex_upd(bfrd)"},
    {DB_BUFFERED_READ, "read(bfrd)"},
    {DB_UNBUFFERED_REPAIR, "repair(unbfrd)"},
};

// Unlike kChanges, this does not start a transaction; these commands are refused within one.
constexpr uint32_t kDefines = kCommandWrites | kCommandOutsideTransaction;

constexpr Command kTableCommands[] = {
    {T_CRIDX, "create_index", kDefines},
    {T_DRIDX, "drop_index", kDefines},
    {T_CHORD, "change_order"},
    {T_CRTBL, "create_table", kDefines},
    {T_CLTBL, "clear_table", kChanges},
    {T_DRTBL, "drop_table", kDefines},
    {T_LOCK, "lock_table", kChanges},
    {T_NRROWS, "nr_rows"},
    {T_CLREF, "clr_ref_cnt", kChanges | kCommandOutsideTransaction},
    {T_ALTER, "alter_table"},
    {T_LD_START, "start_import", kCommandWrites},
    {T_LD_END, "end_import", kCommandWrites},
    {T_STATS, "upd_statistics"},
};

constexpr Command kTransactionCommands[] = {
    {D_COMMIT, "commit_trans"},
    {D_READONLY, "set_readonly", kCommandOutsideTransaction},
    {D_ABORT, "abort_trans"},
    {D_PREPARE, "ERROR_prepare_commit"},
    {D_NOTACTIVE, "trans_not_active", kCommandOutsideTransaction},
    {D_START_TRANS, "start_transaction"},
    {D_AUDIT_COMMIT_TABLE_ACTION, "audit_commit_table_action"},
    {D_AUDIT_ABORT_TABLE_ACTION, "audit_abort_table_action"},
    {D_FLUSH, "db_flush"},
};

constexpr Command kReadKinds[] = {
    {READ_EQ, "READ_EQ"},
    {READ_EQ_LOCK, "READ_EQ_LOCK"},
    {READ_EQ_REF_LOCK, "READ_EQ_REF_LOCK"},
};

constexpr Command kBlobActions[] = {
    {kBlobRead, "blob.read"},
    {kBlobAppend, "blob.append"},
    {kBlobClear, "blob.clear"},
    {kBlobSize, "blob.size"},
};

// The highest table or transaction code that passes without a report. It lies above the last code
// in use, so table code 14 is accepted silently, although it has no entry and gets no flags.
constexpr int kLastShortTableCode = 16;

constexpr Command find_command(std::span<const Command> table, int code) {
    // lower_bound gives the first entry whose code is not less than the one sought, which may be
    // the next higher command or the end; hence both tests. Code 26 among the row commands lands
    // on DB_FIRST_DELAYED, 31, and so counts as unknown.
    const auto found = std::ranges::lower_bound(table, code, {}, &Command::code);
    return found != table.end() && found->code == code ? *found : Command{code, "???"};
}

/// The names of the row commands by code, which every row action passes on for its errors.
constexpr auto kRowCommandNames = [] {
    std::array<const char*, DB_UNBUFFERED_REPAIR + 1> names{};
    for (int code = 0; code <= DB_UNBUFFERED_REPAIR; ++code) names[code] = find_command(kRowCommands, code).name;
    return names;
}();

// The default argument is evaluated where the function is called, so the reported line is that of
// the wrapper below and tells which family the code was meant for. A wrong code is only reported:
// a word still comes back, holding just the low byte of the code.
uint32_t command_word(std::span<const Command> table, int code, int last_code,
                      std::source_location place = std::source_location::current()) {
    if (code < 1 || code > last_code) {
        std::fprintf(stderr, "Wrong command in %s: %d command %d\n", "c_flags", static_cast<int>(place.line()), code);
    }
    return find_command(table, code).flags | command_code(static_cast<uint32_t>(code));
}

}  // namespace

// The extern declaration in the header gives this array external linkage, which a constexpr
// variable would otherwise lack. DB_INSERT, code 22, becomes 0x36216: the low byte 0x16 below the
// flags for change, insert, domain check and row input. Codes without an entry, 0 included, hold
// the bare code.
constexpr std::array<uint32_t, kCommandCodeMask + 1> kRowCommandWords = [] {
    std::array<uint32_t, kCommandCodeMask + 1> words{};
    for (int code = 0; code <= static_cast<int>(kCommandCodeMask); ++code) {
        words[code] = find_command(kRowCommands, code).flags | command_code(static_cast<uint32_t>(code));
    }
    return words;
}();

// row_command_word answers 1 to 255 from the array, so what it passes on here is out of range and
// gets reported.
uint32_t wrong_row_command_word(int code) {
    return command_word(kRowCommands, code, kCommandCodeMask);
}

uint32_t table_command_word(int code) {
    return command_word(kTableCommands, code, kLastShortTableCode);
}

uint32_t transaction_command_word(int code) {
    return command_word(kTransactionCommands, code, kLastShortTableCode);
}

// Beyond 109 the families follow one another: 110 is table command 1, create_index; 122 is table
// command 13, upd_statistics; 123 is transaction command 1, commit_trans. A new last row or table
// command therefore shifts the numbers of all that come after it.
const char* c_command_name(int code) {
    if (code >= 0 && code <= DB_UNBUFFERED_REPAIR) return kRowCommandNames[code];
    if (code < 0) return find_command(kRowCommands, code).name;
    code -= DB_UNBUFFERED_REPAIR;
    return code <= T_STATS ? table_command_name(code) : transaction_command_name(code - T_STATS);
}

const char* table_command_name(int code) {
    return find_command(kTableCommands, code).name;
}

const char* transaction_command_name(int code) {
    return find_command(kTransactionCommands, code).name;
}

// Plain reads have the odd codes 1 to 19, each followed by its locked form, while the delayed
// reads are consecutive from 31. DB_EQ, 13, gives 31 + 12 / 2 = 37, DB_EQ_DELAYED; DB_EQ_LOCKED,
// 14, is returned unchanged. Both groups must list the reads in the same order.
int c_delayed_read_command(int code) {
    const bool plain_read = code >= DB_FIRST && code <= DB_LE && (code - DB_FIRST) % 2 == 0;
    return plain_read ? DB_FIRST_DELAYED + (code - DB_FIRST) / 2 : code;
}

const char* read_kind_name(int kind) {
    return find_command(kReadKinds, kind).name;
}

// Blob actions start at 110, a number that c_command_name reads as create_index, so their names
// must be asked for here.
const char* blob_action_name(int action) {
    return find_command(kBlobActions, action).name;
}

}  // namespace tarv
