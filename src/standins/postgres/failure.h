#pragma once

#include <optional>
#include <string>

namespace tarv::postgres {

/// An error in PostgreSQL's terms, whether the server found it or we did.
struct Failure {
    std::string sqlstate;
    std::string message;
};

/// Nothing means success.
using Outcome = std::optional<Failure>;

constexpr const char* kCannotConnect = "08001";
constexpr const char* kEntryRefused = "08004";
constexpr const char* kConnectionLost = "08006";
/// A prepared statement whose plan would now give its result other types.
constexpr const char* kStalePlan = "0A000";
constexpr const char* kCursorClosed = "24000";
constexpr const char* kActiveTransaction = "25001";
constexpr const char* kInvalidPassword = "28P01";
constexpr const char* kNoSuchDatabase = "3D000";
constexpr const char* kRolledBack = "40000";
constexpr const char* kDuplicateDatabase = "42P04";
constexpr const char* kSyntaxError = "42601";
constexpr const char* kDiskFull = "53100";
constexpr const char* kOutOfMemory = "53200";
/// A file of our own could not be written or read.
constexpr const char* kFileFailed = "58030";

}  // namespace tarv::postgres
