#pragma once

#include <cstdint>
#include <string>

#include "standins/esql/dialect.h"
#include "standins/postgres/failure.h"

namespace tarv::esqllib {

// The errors that the runtime finds by itself, by Informix's numbers.
constexpr int32_t kSyntaxError = -201;
constexpr int32_t kTableNotFound = -206;
constexpr int32_t kTableChanged = -710;  // since the statement was prepared
constexpr int32_t kNotInTransaction = -255;
constexpr int32_t kNoTransactions = -256;
constexpr int32_t kCursorNotOpen = -259;
constexpr int32_t kNotPrepared = -404;
constexpr int32_t kAlreadyInTransaction = -535;
constexpr int32_t kNoConnection = -1803;
constexpr int32_t kConnectionNameInUse = -1802;
constexpr int32_t kNotConnected = -349;
constexpr int32_t kWrongType = -1260;
constexpr int32_t kBadCall = -9998;
constexpr int32_t kNetworkFailure = -25580;
constexpr int32_t kUnlisted = -9999;

/// An error as Informix reports it.
struct InformixError {
    int32_t sqlcode;
    int32_t isam = 0;
    std::string parameter;  // the place in its message
    std::string sqlstate = "IX000";
};

/// Of an error that the runtime finds, with the text for its message's place.
InformixError informix_error(int32_t sqlcode, std::string parameter = "");

/// What Informix reports for a failure of PostgreSQL in a statement of this kind.
InformixError informix_error(const postgres::Failure& failure, Translation::Kind kind);

/// The message of an SQLCODE, with "%s" where its parameter goes; nothing for an unknown one.
const char* message_of(int32_t sqlcode);

}  // namespace tarv::esqllib
