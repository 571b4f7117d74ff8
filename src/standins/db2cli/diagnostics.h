#pragma once

#include <cstdint>
#include <string>

#include "standins/call_level/buffers.h"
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
using call_level::kBadDate;
using call_level::kOutOfRange;
using call_level::kWrongParameters;
using call_level::kWrongType;
constexpr const char* kBadSubstring = "22011";
constexpr const char* kBadLocator = "0F001";

}  // namespace tarv::db2cli
