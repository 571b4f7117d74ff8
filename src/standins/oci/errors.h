#pragma once

#include <cstdint>
#include <string>

#include "standins/postgres/failure.h"

namespace tarv::ocilib {

/// An error as Oracle numbers it; its message begins "ORA-%05d: ".
struct OracleError {
    int32_t code;
    std::string message;
};

// The errors that the library finds by itself, by Oracle's numbers.
constexpr int32_t kNotAllBound = 1008;
constexpr int32_t kNotLoggedOn = 1012;
constexpr int32_t kCancelled = 1013;
constexpr int32_t kBadVariable = 1036;
constexpr int32_t kNullFetched = 1405;
constexpr int32_t kTruncated = 1406;
constexpr int32_t kNotFirstInTransaction = 1453;
constexpr int32_t kIntegerOverflow = 1455;
constexpr int32_t kBadYear = 1841;
constexpr int32_t kBadDate = 1858;
constexpr int32_t kInvalidStatement = 900;
constexpr int32_t kInvalidSessionOption = 2248;
constexpr int32_t kUnimplemented = 3001;
constexpr int32_t kNotConnected = 3114;
constexpr int32_t kBadConnectIdentifier = 12154;
constexpr int32_t kBadNlsSetting = 12705;
constexpr int32_t kBadLocator = 22275;
constexpr int32_t kNotExecuted = 24338;
constexpr int32_t kFetchFault = 24345;
constexpr int32_t kIllegalAttribute = 24315;
constexpr int32_t kZeroIterations = 24333;
constexpr int32_t kBadLobArgument = 24801;
constexpr int32_t kTrimBeyondEnd = 22926;
constexpr int32_t kNotInSelectList = 1007;
constexpr int32_t kOutOfSequence = 1002;
constexpr int32_t kNumericOverflow = 1426;

/// With Oracle's own text, for an error that the library finds.
OracleError oracle_error(int32_t code);

/// What Oracle calls a failure of PostgreSQL. A lock that was not granted is ORA-00054, or ORA-30006 for a statement
/// that waits a while for it.
OracleError oracle_error(const postgres::Failure& failure, bool waits_for_locks = false);

}  // namespace tarv::ocilib
