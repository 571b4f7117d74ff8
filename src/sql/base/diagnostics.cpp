#include "sql/base/diagnostics.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace tarv {

namespace {

constexpr int32_t kMaxReportedLength = 32767;

void copy_state(char (&target)[8], std::string_view state) {
    std::memset(target, 0, sizeof target);
    std::memcpy(target, state.data(), std::min<size_t>(state.size(), 5));
}

}  // namespace

void pSQLDiagRecList::Add(std::string_view state, int32_t native_error, std::string_view message, int32_t line) {
    if (spare_in_use_) return;
    try {
        SQLDiagRec record;
        copy_state(record.state, state);
        record.native_error = native_error;
        record.message = message;
        record.line = line;
        records_.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        copy_state(spare_.state, state);
        spare_.native_error = native_error;
        spare_.message.clear();
        spare_.line = line;
        spare_in_use_ = true;
    }
}

int32_t pSQLDiagRecList::Get(int32_t record, char* state, int32_t* native_error, char* message, int32_t buffer_length,
                             int32_t* message_length, int32_t* line) const {
    static const SQLDiagRec kNone{"00000", 0, {}, 0};
    if (record < 1) return kSQLBadRecordNumber;
    const SQLDiagRec* found = Find(record);
    const SQLDiagRec& source = found != nullptr ? *found : kNone;
    if (state != nullptr) std::memcpy(state, source.state, 6);
    if (native_error != nullptr) *native_error = source.native_error;
    if (message != nullptr && buffer_length > 0) {
        size_t copied = std::min(source.message.size(), static_cast<size_t>(buffer_length - 1));
        std::memcpy(message, source.message.data(), copied);
        message[copied] = '\0';
    }
    if (message_length != nullptr)
        *message_length = static_cast<int32_t>(std::min<size_t>(source.message.size(), kMaxReportedLength));
    if (line != nullptr) *line = source.line;
    return found != nullptr ? 0 : kSQLNoData;
}

const SQLDiagRec* pSQLDiagRecList::Find(int32_t record) const {
    if (spare_in_use_) {
        if (record == 1) return &spare_;
        --record;
    }
    if (static_cast<size_t>(record) > records_.size()) return nullptr;
    return &*std::next(records_.begin(), record - 1);
}

}  // namespace tarv
