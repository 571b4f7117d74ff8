#pragma once

#include <cstdint>

// The codes that every layer of the SQL engine shares: value types, truth values and comparison operators. Their
// numbers travel in token strings and stand in traces, so they are fixed.

namespace tarv {

/// One bit for each type of value; 0 for a value store that was never set.
inline constexpr int32_t QUARL_UNDEFINED = 0;
inline constexpr int32_t QUARL_INTEGER = 1;
inline constexpr int32_t QUARL_STRING = 2;
inline constexpr int32_t QUARL_REAL = 4;
inline constexpr int32_t QUARL_DATE = 8;
inline constexpr int32_t QUARL_TIMESTAMP = 16;
inline constexpr int32_t QUARL_INTERVAL_DAYS = 32;
inline constexpr int32_t QUARL_INTERVAL_SECONDS = 64;
inline constexpr int32_t QUARL_ARRAY = 128;
inline constexpr int32_t QUARL_RAW = 256;
inline constexpr int32_t QUARL_ML_STRING = 512;
inline constexpr int32_t QUARL_BLOB = 1024;

/// Truth values of three-valued logic. A truth set is the OR of the values it may hold: 0 is empty, 7 holds all.
enum SQLTruthValue : int32_t { kTruthFalse = 1, kTruthTrue = 2, kTruthUnknown = 4 };
using SQLTruthSet = int32_t;
inline constexpr SQLTruthSet kTruthSetEmpty = 0;
inline constexpr SQLTruthSet kTruthSetAll = kTruthFalse | kTruthTrue | kTruthUnknown;

/// The comparison operators of `SQLValueStore::Compare`.
enum SQLCompOper : int32_t {
    kCompEqual = 0,
    kCompNotEqual = 1,
    kCompLessThan = 2,
    kCompGreaterThan = 3,
    kCompLessThanOrEqual = 4,
    kCompGreaterThanOrEqual = 5,
};

/// The join types, as `sql_join_type_name` names them.
enum SQLJoinType : int32_t { kJoinInner = 0, kJoinLeftOuter = 1, kJoinRightOuter = 2, kJoinFullOuter = 3 };

/// The trim specifications of TRIM.
enum SQLTrimSpec : int32_t { kTrimLeading = 0, kTrimTrailing = 1, kTrimBoth = 2 };

/// The fields of EXTRACT and of date-time arithmetic.
enum SQLDatetimeField : int32_t {
    kFieldYear = 0,
    kFieldMonth = 1,
    kFieldDay = 2,
    kFieldHour = 3,
    kFieldMinute = 4,
    kFieldSecond = 5,
};

}  // namespace tarv
