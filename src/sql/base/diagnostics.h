#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

// The diagnostics of one statement, in the order in which they were added. When memory runs out while a record is
// added, the record's state, code and line are kept in a spare record without its message, which then comes first,
// and further records are ignored until Clear.

namespace tarv {

struct SQLDiagRec {
    char state[8] = "";
    int32_t native_error = 0;
    std::string message;
    int32_t line = 0;
};

/// What Get answers without any record.
inline constexpr int32_t kSQLNoData = 100;
/// What Get answers for a record number below 1.
inline constexpr int32_t kSQLBadRecordNumber = -1;

class pSQLDiagRecList {
public:
    void Add(std::string_view state, int32_t native_error, std::string_view message, int32_t line);

    /// Copies record number `record`, counted from 1; every output may be null. The message takes at most
    /// `buffer_length` - 1 bytes and a NUL, and nothing when `buffer_length` is below 1; `message_length` gets its
    /// whole length, at most 32767. Returns 0; kSQLNoData with state "00000" and empty values past the last record;
    /// kSQLBadRecordNumber, writing nothing, for a number below 1.
    int32_t Get(int32_t record, char* state, int32_t* native_error, char* message, int32_t buffer_length,
                int32_t* message_length, int32_t* line) const;

    /// Every statement call starts so, most with no record to drop.
    void Clear() {
        if (!records_.empty()) records_.clear();
        spare_in_use_ = false;
    }
    /// The spare record counts when it is in use.
    size_t Count() const { return records_.size() + (spare_in_use_ ? 1 : 0); }

private:
    const SQLDiagRec* Find(int32_t record) const;

    std::list<SQLDiagRec> records_;
    SQLDiagRec spare_;
    bool spare_in_use_ = false;
};

}  // namespace tarv
