// The commands of the database layer with their names and flags. A "command word" is a code in the low byte with the
// command's flags above it, which is how commands travel to a driver.
#pragma once

#include <array>
#include <cstdint>

namespace tarv {

/// What a caller asks of a cursor. The "internal" forms are the client's own, for reference work.
enum RowCommand : uint8_t {
    DB_FIRST = 1,
    DB_FIRST_LOCKED,
    DB_LAST,
    DB_LAST_LOCKED,
    DB_NEXT,
    DB_NEXT_LOCKED,
    DB_PREV,
    DB_PREV_LOCKED,
    DB_GT,
    DB_GT_LOCKED,
    DB_GE,
    DB_GE_LOCKED,
    DB_EQ,
    DB_EQ_LOCKED,
    DB_CURR,
    DB_CURR_LOCKED,
    DB_LT,
    DB_LT_LOCKED,
    DB_LE,
    DB_LE_LOCKED,
    DB_DELETE,
    DB_INSERT,
    DB_UPDATE,
    DB_LOCK_REF,
    DB_REPAIR_MLF,

    DB_FIRST_DELAYED = 31,
    DB_LAST_DELAYED,
    DB_NEXT_DELAYED,
    DB_PREV_DELAYED,
    DB_GT_DELAYED,
    DB_GE_DELAYED,
    DB_EQ_DELAYED,
    DB_CURR_DELAYED,
    DB_LT_DELAYED,
    DB_LE_DELAYED,
    DB_DELETE_DELAYED,
    DB_UPDATE_DELAYED,
    DB_CHECK_ROW_CHANGED,
    DB_ROW_ACTION_NOW,  // has neither a name nor flags

    DB_FIRST_INTERNAL = 51,
    DB_LAST_INTERNAL,
    DB_NEXT_INTERNAL,
    DB_PREV_INTERNAL,
    DB_GT_INTERNAL,
    DB_GE_INTERNAL,
    DB_EQ_INTERNAL,
    DB_CURR_INTERNAL,
    DB_LT_INTERNAL,
    DB_LE_INTERNAL,
    DB_DELETE_INTERNAL,
    DB_INSERT_INTERNAL,
    DB_UPDATE_INTERNAL,
    DB_REFCNT_INTERNAL,

    // The buffered actions, as traces and permission checks name them.
    DB_BUFFERED_INSERT = 101,
    DB_BUFFERED_DELETE,
    DB_BUFFERED_UPDATE,
    DB_BUFFERED_REFCNT,
    DB_BUFFERED_REFRESH,
    DB_BUFFERED_COMPLEX_DELETE,
    DB_BUFFERED_COMPLEX_UPDATE,
    DB_BUFFERED_READ,
    DB_UNBUFFERED_REPAIR,
};

/// The plain and locked commands have the codes up to this one.
inline constexpr int kLastPlainCommand = 30;

enum TableCommand : uint8_t {
    T_CRIDX = 1,
    T_DRIDX,
    T_CHORD,
    T_CRTBL,
    T_CLTBL,
    T_DRTBL,
    T_LOCK,
    T_NRROWS,
    T_CLREF,
    T_ALTER,
    T_LD_START,
    T_LD_END,
    T_STATS,
};

enum TransactionCommand : uint8_t {
    D_COMMIT = 1,
    D_READONLY,
    D_ABORT,
    D_PREPARE,
    D_NOTACTIVE,
    D_START_TRANS,
    D_AUDIT_COMMIT_TABLE_ACTION,
    D_AUDIT_ABORT_TABLE_ACTION,
    D_FLUSH,
};

/// The flags of a command word.
enum CommandFlag : uint32_t {
    kCommandCodeMask = 0xFF,
    kCommandReads = 0x100,     // delivers a row
    kCommandTakesRow = 0x200,  // the caller's record is its input
    kCommandNeedsCurrentRow = 0x400,
    kCommandMovesPosition = 0x800,
    kCommandLocks = 0x1000,  // a locked read
    kCommandStartsTransaction = 0x2000,
    kCommandWrites = 0x4000,              // refused in a read-only transaction
    kCommandOutsideTransaction = 0x8000,  // refused within a transaction
    kCommandChecksDomains = 0x10000,
    kCommandInserts = 0x20000,
    kCommandUpdates = 0x40000,
    kCommandDeletes = 0x80000,
    kCommandNeedsPosition = 0x100000,
};

constexpr uint8_t command_code(uint32_t word) {
    return static_cast<uint8_t>(word & kCommandCodeMask);
}

/// The words of the row commands by code, which every row action asks for several times.
extern const std::array<uint32_t, kCommandCodeMask + 1> kRowCommandWords;

uint32_t wrong_row_command_word(int code);

/// The command word of a code. A code outside its table's range is reported on standard error and has no flags.
inline uint32_t row_command_word(int code) {
    if (code >= 1 && code <= static_cast<int>(kCommandCodeMask)) return kRowCommandWords[code];
    return wrong_row_command_word(code);
}

uint32_t table_command_word(int code);
uint32_t transaction_command_word(int code);

/// Names for traces and messages; "???" for an unknown code. Above the buffered actions, `c_command_name` goes on with
/// the table commands and then the transaction commands.
const char* c_command_name(int code);
const char* table_command_name(int code);
const char* transaction_command_name(int code);

/// The delayed form of a plain read; any other code as it is.
int c_delayed_read_command(int code);

/// How EXE_ROW_CNTR uses the row of a key. The checks deliver no row and answer E_QDM_REF_EXISTS for a restriction.
enum ReadKind : int32_t {
    READ_EQ = 0,
    READ_EQ_LOCK = 1,
    READ_EQ_REF_LOCK = 2,
    kCheckDelete = 3,  // by counter and by looking for children
    kCheckUpdate = 4,
    kCheckDeleteCounter = 5,  // by counter only
    kCheckUpdateCounter = 6,
    kCheckDeleteAllReferences = 7,  // as 3 and 4, with the references that are switched off
    kCheckUpdateAllReferences = 8,
};
const char* read_kind_name(int kind);

enum BlobAction : int32_t { kBlobRead = 110, kBlobAppend, kBlobClear, kBlobSize };
const char* blob_action_name(int action);

constexpr bool is_blob_action(int32_t action) {
    return action >= kBlobRead && action <= kBlobSize;
}

}  // namespace tarv
