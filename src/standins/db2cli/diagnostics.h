#pragma once

#include <cstdint>
#include <string>

#include "standins/postgres/failure.h"

namespace tarv::db2cli {

struct Diagnostic {
    int32_t sqlcode;  // positive for a warning
    std::string sqlstate;
    std::string message;
};

/// What DB2 calls that failure.
Diagnostic diagnostic_for(const postgres::Failure& failure);

// Failures that the interface finds by itself.
constexpr const char* kOutOfSequence = "HY010";
constexpr const char* kNotSupported = "HYC00";
constexpr const char* kWrongParameters = "07001";
constexpr const char* kWrongType = "42804";
constexpr const char* kOutOfRange = "22003";
constexpr const char* kBadDate = "22008";
constexpr const char* kBadSubstring = "22011";
constexpr const char* kBadLocator = "0F001";

}  // namespace tarv::db2cli
