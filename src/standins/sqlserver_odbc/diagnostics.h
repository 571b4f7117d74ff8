#pragma once

// SQL Server's names for the failures of PostgreSQL and of the driver: its native error number and the SQLSTATE of
// ODBC 3 for the condition. A statement's verb decides where SQL Server tells conditions apart that PostgreSQL does
// not.

#include <cstdint>
#include <optional>
#include <string>

#include "standins/postgres/failure.h"
#include "standins/sqlserver_odbc/translator.h"

namespace tarv::sqlserver_odbc {

struct Diagnostic {
    std::string sqlstate;
    int32_t native = 0;
    std::string message;
};

/// `verb` is that of the failed statement, if a statement failed. `primary_key` tells of a duplicate whether the
/// constraint that it broke is a table's primary key.
Diagnostic diagnostic_for(const postgres::Failure& failure, std::optional<Verb> verb = std::nullopt,
                          bool primary_key = false);
Diagnostic diagnostic_for(const Refusal& refusal);
/// For what the driver finds by itself, or its buffers find: such a failure has no native number.
Diagnostic driver_diagnostic(const postgres::Failure& failure);

// Failures that the driver finds by itself, in ODBC's terms.
constexpr const char* kOutOfSequence = "HY010";
constexpr const char* kNotSupported = "HYC00";
constexpr const char* kBadAttribute = "HY092";
constexpr const char* kBadValue = "HY024";
constexpr const char* kBadInformation = "HY096";
constexpr const char* kBadConnectionText = "08001";
constexpr const char* kNotConnected = "08003";
constexpr const char* kConnected = "08002";
constexpr const char* kTruncatedText = "01004";
constexpr const char* kBadColumn = "07009";
constexpr const char* kNoCursor = "24000";

// SQL Server's numbers that more than one place gives.
constexpr int32_t kNoSuchServer = 53, kNoSuchDatabase = 911, kCannotOpenDatabase = 4060, kLoginFailed = 18456,
                  kDeadlock = 1205;

}  // namespace tarv::sqlserver_odbc
