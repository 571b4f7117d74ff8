#include "sql/plan/expressions/constants.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "sql/base/names.h"
#include "sql/exec/expressions/constants.h"
#include "sql/plan/expressions/dump.h"
#include "sql/plan/expressions/reinterpret_cast.h"

namespace tarv {

namespace {

// The codes a number may be read as without conversion.
constexpr uint32_t kReinterpretable = SQLVTTypeFlags::kDateTimes;

[[noreturn]] void raise_type_conflict(const SQLVTObject& constant, std::string_view state, std::string_view prefix,
                                      uint32_t type) {
    std::string message(prefix);
    message += sql_type_name(static_cast<int32_t>(type));
    message += " expected";
    constant.RaiseSyntaxError(state, std::move(message));
}

SQLVTSCValueExprPtr reinterpret(SQLVTSCValueExprPtr self, uint32_t type) {
    return std::make_unique<SQLVTSCReinterpretCast>(std::move(self), type);
}

}  // namespace

SQLVTSCStringConst::SQLVTSCStringConst(const char* bytes, int64_t length) : text(static_cast<size_t>(length), '\0') {
    const char* end = bytes == nullptr ? nullptr : static_cast<const char*>(std::memchr(bytes, '\0', text.size()));
    size_t copied = bytes == nullptr ? 0 : end == nullptr ? text.size() : static_cast<size_t>(end - bytes);
    std::copy_n(bytes, copied, text.begin());
}

SQLVTSCValueExprPtr SQLVTSCStringConst::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t) {
    if (type != QUARL_STRING) raise_type_conflict(*this, "42T16", "Type conflict on string constant. Type ", type);
    return self;
}

SQLVTSCValueExprPtr SQLVTSCStringConst::Clone() const {
    return std::make_unique<SQLVTSCStringConst>(text.data(), GetLength());
}

SQLValueExprPtr SQLVTSCStringConst::CreateRS(const SQLVTCreateRSContext&) const {
    return std::make_unique<SQLRSSCStringConst>(text);
}

void SQLVTSCStringConst::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "StringConst(" << std::string_view(text) << ")";
}

SQLVTSCRawConst::SQLVTSCRawConst(const char* bytes, int64_t length) : bytes(bytes, static_cast<size_t>(length)) {}

SQLVTSCValueExprPtr SQLVTSCRawConst::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t) {
    if (type != QUARL_RAW) raise_type_conflict(*this, "42T24", "Type conflict on raw constant. Type ", type);
    return self;
}

SQLVTSCValueExprPtr SQLVTSCRawConst::Clone() const {
    return std::make_unique<SQLVTSCRawConst>(bytes.data(), static_cast<int64_t>(bytes.size()));
}

SQLValueExprPtr SQLVTSCRawConst::CreateRS(const SQLVTCreateRSContext&) const {
    return std::make_unique<SQLRSSCRawConst>(bytes);
}

void SQLVTSCRawConst::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "RawConst(" << sql_bytes_to_hex(bytes) << ")";
}

SQLVTSCValueExprPtr SQLVTSCIntegerConst::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) {
    if (type == QUARL_INTEGER || (type == QUARL_REAL && promotion != 0)) return self;
    if (type == QUARL_REAL) return std::make_unique<SQLVTSCRealConst>(static_cast<double>(value));
    if ((type & kReinterpretable) != 0 && std::has_single_bit(type)) return reinterpret(std::move(self), type);
    raise_type_conflict(*this, "42T14", "Type conflict on integer constant. Type ", type);
}

SQLVTSCValueExprPtr SQLVTSCIntegerConst::Clone() const {
    return std::make_unique<SQLVTSCIntegerConst>(value);
}

SQLValueExprPtr SQLVTSCIntegerConst::CreateRS(const SQLVTCreateRSContext&) const {
    return std::make_unique<SQLRSSCIntegerConst>(value);
}

void SQLVTSCIntegerConst::AddTypeFlags(SQLVTTypeFlags& flags) {
    flags.Add(QUARL_INTEGER | kReinterpretable);
}

void SQLVTSCIntegerConst::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "IntegerConst(" << value << ")";
}

SQLVTSCValueExprPtr SQLVTSCRealConst::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t) {
    if (type == QUARL_REAL) return self;
    if ((type & kReinterpretable) != 0 && std::has_single_bit(type)) return reinterpret(std::move(self), type);
    raise_type_conflict(*this, "42T15", "Type conflict on real constant. Type ", type);
}

SQLVTSCValueExprPtr SQLVTSCRealConst::Clone() const {
    return std::make_unique<SQLVTSCRealConst>(value);
}

SQLValueExprPtr SQLVTSCRealConst::CreateRS(const SQLVTCreateRSContext&) const {
    return std::make_unique<SQLRSSCRealConst>(value);
}

void SQLVTSCRealConst::AddTypeFlags(SQLVTTypeFlags& flags) {
    flags.Add(QUARL_REAL | kReinterpretable);
}

void SQLVTSCRealConst::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "RealConst(" << value << ")";
}

SQLVTSCValueExprPtr SQLVTSCDateConst::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t) {
    if (type != QUARL_DATE) raise_type_conflict(*this, "42T17", "Type conflict on date constant. Type ", type);
    return self;
}

SQLVTSCValueExprPtr SQLVTSCDateConst::Clone() const {
    return std::make_unique<SQLVTSCDateConst>(value);
}

SQLValueExprPtr SQLVTSCDateConst::CreateRS(const SQLVTCreateRSContext&) const {
    return std::make_unique<SQLRSSCDateConst>(value);
}

void SQLVTSCDateConst::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "DateConst(" << value << ")";
}

SQLVTSCValueExprPtr SQLVTSCTimestampConst::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t) {
    if (type != QUARL_TIMESTAMP)
        raise_type_conflict(*this, "42T25", "Type conflict on timestamp constant. Type ", type);
    return self;
}

SQLVTSCValueExprPtr SQLVTSCTimestampConst::Clone() const {
    return std::make_unique<SQLVTSCTimestampConst>(value);
}

SQLValueExprPtr SQLVTSCTimestampConst::CreateRS(const SQLVTCreateRSContext&) const {
    return std::make_unique<SQLRSSCTimestampConst>(value);
}

void SQLVTSCTimestampConst::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "TimestampConst(" << value << ")";
}

}  // namespace tarv
