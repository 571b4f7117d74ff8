/*
 * Stores the literals of a statement, copies them, converts them to the type a parent chose and
 * turns them into evaluable constants. A constant offers its types through AddTypeFlags; once the
 * parent has picked one, Cast answers the constant itself, a replacement or a wrapper around it,
 * or raises a type conflict. Ownership travels through `self`, so a caller must go on with the
 * returned pointer and drop the old one. CreateRS hands the value on and leaves the plan
 * expression unchanged. The number constants share one template for Clone, CreateRS and Dump and
 * differ in Cast.
 */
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

// Never returns, which lets a Cast method end with this call instead of a return. `type` is the
// type asked for, not the constant's own, and `prefix` must end just before the type name.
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

/// The constant itself when `type` is its own, else the type conflict `state`.
SQLVTSCValueExprPtr cast_to_own(const SQLVTObject& constant, SQLVTSCValueExprPtr self, uint32_t type, uint32_t own,
                                std::string_view state, std::string_view prefix) {
    // The codes are compared whole, so a mask of several codes is a conflict even if it includes
    // `own`. `self` is still held here and keeps `constant` alive while the error is raised.
    if (type != own) raise_type_conflict(constant, state, prefix, type);
    return self;
}

}  // namespace

SQLVTSCStringConst::SQLVTSCStringConst(const char* bytes, int64_t length) : text(static_cast<size_t>(length), '\0') {
    // The search stops after `length` bytes, so the buffer needs no terminating NUL. For the bytes
    // a, b, NUL, c, d and length 5, `end - bytes` is 2 and the text becomes a, b and three NULs. A
    // null buffer gives a text of NULs alone.
    const char* end = bytes == nullptr ? nullptr : static_cast<const char*>(std::memchr(bytes, '\0', text.size()));
    size_t copied = bytes == nullptr ? 0 : end == nullptr ? text.size() : static_cast<size_t>(end - bytes);
    std::copy_n(bytes, copied, text.begin());
}

SQLVTSCValueExprPtr SQLVTSCStringConst::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t) {
    return cast_to_own(*this, std::move(self), type, QUARL_STRING, "42T16", "Type conflict on string constant. Type ");
}

SQLVTSCValueExprPtr SQLVTSCStringConst::Clone() const {
    // Passes the full length including the filling; the constructor finds the same first NUL and
    // fills again, so the copy equals the original.
    return std::make_unique<SQLVTSCStringConst>(text.data(), GetLength());
}

SQLValueExprPtr SQLVTSCStringConst::CreateRS(const SQLVTCreateRSContext&) const {
    return std::make_unique<SQLRSSCStringConst>(text);
}

void SQLVTSCStringConst::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "StringConst(" << std::string_view(text) << ")";
}

// There is no search for a NUL here, so zero bytes inside the value survive. `bytes` must point to
// `length` readable bytes.
SQLVTSCRawConst::SQLVTSCRawConst(const char* bytes, int64_t length) : bytes(bytes, static_cast<size_t>(length)) {}

SQLVTSCValueExprPtr SQLVTSCRawConst::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t) {
    return cast_to_own(*this, std::move(self), type, QUARL_RAW, "42T24", "Type conflict on raw constant. Type ");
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
    // With a promotion the parent accepts an INTEGER where it asked for a REAL, so no new node is
    // needed.
    if (type == QUARL_INTEGER || (type == QUARL_REAL && promotion != 0)) return self;
    // Without a promotion the value itself must be a double: 5 becomes a new constant 5.0, and the
    // integer constant is released with `self`.
    if (type == QUARL_REAL) return std::make_unique<SQLVTSCRealConst>(static_cast<double>(value));
    // Exactly one code must be asked for; a mask of several date and interval codes falls through
    // to the conflict. The interval subclasses inherit this, so a days constant cast to INTERVAL
    // DAYS comes back wrapped.
    if ((type & kReinterpretable) != 0 && std::has_single_bit(type)) return reinterpret(std::move(self), type);
    raise_type_conflict(*this, "42T14", "Type conflict on integer constant. Type ", type);
}

void SQLVTSCIntegerConst::AddTypeFlags(SQLVTTypeFlags& flags) {
    // REAL is not offered, although Cast accepts it.
    flags.Add(QUARL_INTEGER | kReinterpretable);
}

SQLVTSCValueExprPtr SQLVTSCRealConst::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t) {
    if (type == QUARL_REAL) return self;
    if ((type & kReinterpretable) != 0 && std::has_single_bit(type)) return reinterpret(std::move(self), type);
    raise_type_conflict(*this, "42T15", "Type conflict on real constant. Type ", type);
}

void SQLVTSCRealConst::AddTypeFlags(SQLVTTypeFlags& flags) {
    flags.Add(QUARL_REAL | kReinterpretable);
}

SQLVTSCValueExprPtr SQLVTSCDateConst::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t) {
    return cast_to_own(*this, std::move(self), type, QUARL_DATE, "42T17", "Type conflict on date constant. Type ");
}

SQLVTSCValueExprPtr SQLVTSCTimestampConst::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t) {
    return cast_to_own(*this, std::move(self), type, QUARL_TIMESTAMP, "42T25",
                       "Type conflict on timestamp constant. Type ");
}

template <class Derived, class Value, class Evaluable>
SQLVTSCValueExprPtr SQLVTSCNumberConst<Derived, Value, Evaluable>::Clone() const {
    // Builds a `Derived`, not the dynamic type, so a class derived further loses its own
    // AddTypeFlags in the copy.
    return std::make_unique<Derived>(value);
}

template <class Derived, class Value, class Evaluable>
SQLValueExprPtr SQLVTSCNumberConst<Derived, Value, Evaluable>::CreateRS(const SQLVTCreateRSContext&) const {
    return std::make_unique<Evaluable>(value);
}

template <class Derived, class Value, class Evaluable>
void SQLVTSCNumberConst<Derived, Value, Evaluable>::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << Derived::kDumpWord << "(" << value << ")";
}

// These match the extern template declarations in the header, which keep other sources from
// instantiating the members. A new number constant needs a line in both places, or its members are
// missing at link time.
template class SQLVTSCNumberConst<SQLVTSCIntegerConst, int32_t, SQLRSSCIntegerConst>;
template class SQLVTSCNumberConst<SQLVTSCRealConst, double, SQLRSSCRealConst>;
template class SQLVTSCNumberConst<SQLVTSCDateConst, int32_t, SQLRSSCDateConst>;
template class SQLVTSCNumberConst<SQLVTSCTimestampConst, int64_t, SQLRSSCTimestampConst>;

}  // namespace tarv
