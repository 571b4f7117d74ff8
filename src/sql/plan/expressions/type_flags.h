// The set of types that a plan expression can still deliver, and the rules by which parents narrow it.
#pragma once

#include <bit>
#include <cstdint>

#include "sql/base/value_types.h"

namespace tarv {

/// The OR of the type codes (QUARL_INTEGER and the others, one bit each) that an expression can deliver. One bit:
/// the type is decided. Several: the expression can still become any of them (an integer literal can serve as
/// INTEGER, DATE, TIMESTAMP, INTERVAL DAYS or INTERVAL SECONDS). None: nothing fits. A parent asks its operands for
/// their sets, decides, and casts each operand to the type it chose.
///
/// Promotion: an INTEGER is acceptable where a REAL is asked, and a STRING where an ML STRING is asked.
class SQLVTTypeFlags {
public:
    /// Every code except ARRAY.
    static constexpr uint32_t kAll = 0x77F;
    /// DATE, TIMESTAMP and both intervals, which a REAL excludes.
    static constexpr uint32_t kDateTimes = QUARL_DATE | QUARL_TIMESTAMP | QUARL_INTERVAL_DAYS | QUARL_INTERVAL_SECONDS;

    constexpr SQLVTTypeFlags() = default;
    constexpr explicit SQLVTTypeFlags(uint32_t codes) : flags(codes) {}

    constexpr uint32_t Get() const { return flags; }
    constexpr void Clear() { flags = 0; }
    constexpr void Add(uint32_t codes) { flags |= codes; }
    constexpr void SetAll() { flags = kAll; }
    /// Whether the set and `codes` share a bit.
    constexpr bool Contains(uint32_t codes) const { return (flags & codes) != 0; }
    constexpr bool IsEmpty() const { return flags == 0; }

    /// Whether `code` is REAL and the set holds INTEGER, or `code` is ML STRING and the set holds STRING. Whether the
    /// set holds `code` itself is not looked at.
    constexpr bool IsPromotable(uint32_t code) const {
        return (code == QUARL_REAL && Contains(QUARL_INTEGER)) || (code == QUARL_ML_STRING && Contains(QUARL_STRING));
    }
    /// False when the set holds `code`; otherwise IsPromotable.
    constexpr bool NeedsPromotion(uint32_t code) const { return !Contains(code) && IsPromotable(code); }

    /// The set becomes what both sides can deliver, counting promotion: REAL when one side holds REAL and the other
    /// INTEGER, ML STRING when one holds ML STRING and the other STRING, and the bits both share. Returns the set.
    constexpr SQLVTTypeFlags IntersectPromoting(SQLVTTypeFlags other) {
        uint32_t result = 0;
        if ((Contains(QUARL_REAL) && other.Contains(QUARL_INTEGER)) ||
            (Contains(QUARL_INTEGER) && other.Contains(QUARL_REAL)))
            result |= QUARL_REAL;
        if ((Contains(QUARL_ML_STRING) && other.Contains(QUARL_STRING)) ||
            (Contains(QUARL_STRING) && other.Contains(QUARL_ML_STRING)))
            result |= QUARL_ML_STRING;
        flags = result | (flags & other.flags);
        return *this;
    }

    /// A set that holds REAL loses the date, time-stamp and interval codes. Returns the set.
    constexpr SQLVTTypeFlags PreferReal() {
        if (Contains(QUARL_REAL)) flags &= ~kDateTimes;
        return *this;
    }

    /// Drops INTEGER beside REAL and STRING beside ML STRING (on a copy); when one code remains it goes to `code`
    /// and the answer is true. Otherwise false, and `code` is untouched.
    constexpr bool GetUniqueType(uint32_t& code) const {
        uint32_t rest = flags;
        if ((rest & QUARL_REAL) != 0) rest &= ~static_cast<uint32_t>(QUARL_INTEGER);
        if ((rest & QUARL_ML_STRING) != 0) rest &= ~static_cast<uint32_t>(QUARL_STRING);
        if (std::popcount(rest) != 1) return false;
        code = rest;
        return true;
    }

    /// When `codes` hold at most one bit (none included) the set becomes `codes` and the answer is true; otherwise
    /// false and the set is unchanged.
    constexpr bool SetIfSingle(uint32_t codes) {
        if (std::popcount(codes) > 1) return false;
        flags = codes;
        return true;
    }

    /// What remains when one type must be chosen: a number is no date, time or interval, a REAL wins over an
    /// INTEGER and an ML STRING over a STRING. The set itself is unchanged.
    constexpr SQLVTTypeFlags NarrowedToOneType() const {
        uint32_t codes = flags;
        if ((codes & (QUARL_INTEGER | QUARL_REAL)) != 0) codes &= ~kDateTimes;
        if ((codes & QUARL_REAL) != 0) codes &= ~static_cast<uint32_t>(QUARL_INTEGER);
        if ((codes & QUARL_ML_STRING) != 0) codes &= ~static_cast<uint32_t>(QUARL_STRING);
        return SQLVTTypeFlags(codes);
    }

    constexpr bool operator==(const SQLVTTypeFlags&) const = default;

private:
    uint32_t flags = 0;
};

}  // namespace tarv
