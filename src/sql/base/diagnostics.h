#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

// The diagnostics of one statement. Only the first record is ever reported. When memory runs out while a record is
// added, the record's state, code and line are kept in a spare record without its message, and further records are
// ignored until Clear.

namespace tarv {

struct SQLDiagRec {
    char state[8] = "";
    int32_t native_error = 0;
    std::string message;
    int32_t line = 0;
};

/// What Get answers without any record.
inline constexpr int32_t kSQLNoData = 100;

class pSQLDiagRecList {
public:
    void Add(std::string_view state, int32_t native_error, std::string_view message, int32_t line);

    /// Copies the first record (or the spare one); every output may be null. The message takes at most
    /// `buffer_length` - 1 bytes and a NUL; `message_length` gets its whole length, at most 32767. Returns 0, or
    /// kSQLNoData with state "00000" and empty values when there is no record.
    int32_t Get(int32_t record, char* state, int32_t* native_error, char* message, int32_t buffer_length,
                int32_t* message_length, int32_t* line) const;

    void Clear();
    size_t Count() const { return records_.size(); }

private:
    std::list<SQLDiagRec> records_;
    SQLDiagRec spare_;
    bool spare_in_use_ = false;
};

}  // namespace tarv
