// The requests that concern a table or a transaction. A table name that begins with a capital means the new version
// of its dictionary. A list of missing dictionaries travels only with the return value E_QDM_NO_DD.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/common/commands.h"
#include "db/protocol/codec.h"

namespace tarv {

struct ExeTblCntrAnswer {
    int32_t argument = 0;
    int32_t retval = 0;
    MissingDictionaries missing;
};

struct ExeTblCntrRequest {
    static constexpr dbc_request_type kType = EXE_TBL_CNTR;
    using Answer = ExeTblCntrAnswer;

    int32_t s_id = 0;
    TableName table;
    Compnr compnr = 0;
    uint32_t command = 0;  // the word of a TableCommand
    int32_t argument = 0;
    int32_t sequence = 1;
};

/// What an audit server calls a committed transaction.
struct CommitStamp {
    int32_t first = 0;  // never -1
    int32_t second = 0;
    int32_t time = 0;
};

struct ChangedTable {
    std::string table;  // never empty
    Compnr compnr = 0;
    uint16_t seqn = 0;
    int32_t trof = 0;
};

struct ExeDbCntrAnswer {
    /// Not on the wire: both ends set it from the request, before `encode` and `decode`.
    uint32_t command = 0;

    int32_t retval = 0;
    // Only for D_COMMIT and D_AUDIT_COMMIT_TABLE_ACTION; the tables only with a stamp.
    std::optional<CommitStamp> stamp;
    std::vector<ChangedTable> changed_tables;
};

struct ExeDbCntrRequest {
    static constexpr dbc_request_type kType = EXE_DB_CNTR;
    using Answer = ExeDbCntrAnswer;

    int32_t s_id = 0;
    uint32_t command = 0;  // the word of a TransactionCommand
    CommitStamp stamp;     // that of an audit server that has committed already; else zeros
};

struct ExeRowCntrAnswer {
    std::string row;  // the record; empty when there is none, and never sent with an error
    int32_t retval = 0;
    MissingDictionaries missing;
    /// For a reader: where a record of exactly this size goes instead of into `row`, and whether it went there.
    std::span<char> place{};
    bool in_place = false;
};

/// A record that a writer borrows from its caller, who keeps it unchanged until the message is sent, and that a reader
/// owns.
class BorrowedRecord {
public:
    BorrowedRecord() = default;
    explicit BorrowedRecord(std::string_view borrowed) : borrowed_(borrowed) {}

    std::string_view view() const { return read_ ? std::string_view(owned_) : borrowed_; }
    /// Where a reader puts the bytes.
    std::string& owned() {
        read_ = true;
        return owned_;
    }

private:
    std::string_view borrowed_;
    std::string owned_;
    bool read_ = false;
};

struct ExeRowCntrRequest {
    static constexpr dbc_request_type kType = EXE_ROW_CNTR;
    using Answer = ExeRowCntrAnswer;

    int32_t s_id = 0;
    TableName table;
    Compnr compnr = 0;
    int32_t kind = READ_EQ;
    BorrowedRecord row;  // a record that holds the primary key
};

/// Why a buffered action failed.
struct UpdateError {
    int32_t error = 0;
    TableName table;
    Compnr compnr = 0;  // kNoCompnr: the error is the whole request's
    std::string extra;
};

struct ExeUpdateAnswer {
    int32_t retval = 0;
    MissingDictionaries missing;
    UpdateError detail;  // only with E_QDM_BUFFERED_UPDATE
};

/// `table_count` times an UpdateTable and its set of actions follow on the stream. After missing dictionaries the
/// request is repeated without tables: the driver has kept the actions.
struct ExeUpdateRequest {
    static constexpr dbc_request_type kType = EXE_UPDATE;
    using Answer = ExeUpdateAnswer;
    int32_t s_id = 0;
    uint16_t table_count = 0;
};

struct UpdateTable {
    TableName table;
    Compnr compnr = 0;
};

enum AlterTableMode : int32_t { kAlterCheck = 1, kAlterAtomic = 2, kAlterNotAtomic = 3 };

struct AlterTableAnswer {
    static constexpr size_t kMaxMissing = 2;
    int32_t retval = 0;
    MissingDictionaries missing;
    int32_t result = 0;
};

struct AlterTableRequest {
    static constexpr dbc_request_type kType = ALTER_TABLE;
    using Answer = AlterTableAnswer;

    TableName table;
    int32_t compnr = 0;
    int32_t mode = kAlterCheck;
    int32_t s_id = 0;
    std::string initial_row;  // the default row of the new version: the values of added columns
};

struct ExeBlobAnswer {
    /// Not on the wire: both ends set it from the request, before `encode` and `decode`.
    int32_t action = 0;

    int32_t retval = 0;
    bool in_process = false;  // only for kBlobRead: the data are in the caller's buffer already; as for the request
    int32_t size = 0;         // only for kBlobRead and kBlobSize
    std::string data;         // only for kBlobRead out of process: `size` bytes
};

/// After an action that is no BlobAction nothing more is on the wire.
struct ExeBlobRequest {
    static constexpr dbc_request_type kType = EXE_BLOB;
    using Answer = ExeBlobAnswer;

    int32_t s_id = 0;
    int32_t action = 0;
    TableName table;
    std::string column;
    Compnr compnr = 0;
    int32_t offset = 0;
    bool in_process = false;  // `decode` refuses it on a stream that does not have kStreamInProcess
    int32_t size = 0;         // never negative
    std::string uuid;
    std::string data;         // out of process: `size` bytes
    char* address = nullptr;  // in process: the caller's buffer of `size` bytes
};

}  // namespace tarv
