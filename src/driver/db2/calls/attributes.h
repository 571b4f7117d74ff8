/*
 * Pairs the numeric attributes of DB2 CLI handles with the names that logs show and the call that
 * an error is reported under. The functions that set or read an attribute take one CliAttribute,
 * so number, name and error call cannot drift apart at the call site. as_attribute_value packs a
 * number into the pointer argument that the CLI setters expect.
 */
#pragma once

#include "driver/db2/calls/diagnostics.h"

namespace tarv::driver {

/// An attribute of a handle, with what logs and reports call it.
struct CliAttribute {
    cli::SQLINTEGER number;
    const char* name;
    // Attributes that name no call of their own keep this value; reading one through
    // db2_get_connect_attr is reported as kGetConnectAttribute anyway.
    db2_cli_call call = db2_cli_call::kIllegal;
};

// Yields both the number and its spelling, the first two members of CliAttribute in order.
#define TARV_CLI_ATTRIBUTE(name) cli::name, #name

inline constexpr CliAttribute kProcessControl{TARV_CLI_ATTRIBUTE(SQL_ATTR_PROCESSCTL)};
inline constexpr CliAttribute kOutputNts{TARV_CLI_ATTRIBUTE(SQL_ATTR_OUTPUT_NTS), db2_cli_call::kSetOutputNts};
inline constexpr CliAttribute kAutocommit{TARV_CLI_ATTRIBUTE(SQL_ATTR_AUTOCOMMIT), db2_cli_call::kSetAutocommit};
inline constexpr CliAttribute kIsolation{TARV_CLI_ATTRIBUTE(SQL_ATTR_TXN_ISOLATION), db2_cli_call::kSetIsolation};
inline constexpr CliAttribute kExplain{TARV_CLI_ATTRIBUTE(SQL_ATTR_DB2EXPLAIN), db2_cli_call::kSetExplain};
inline constexpr CliAttribute kServerSignature{TARV_CLI_ATTRIBUTE(SQL_ATTR_DB2_SQLERRP)};
inline constexpr CliAttribute kMaxRows{TARV_CLI_ATTRIBUTE(SQL_ATTR_MAX_ROWS), db2_cli_call::kSetMaxRows};
inline constexpr CliAttribute kNoScan{TARV_CLI_ATTRIBUTE(SQL_ATTR_NOSCAN), db2_cli_call::kSetNoscan};
inline constexpr CliAttribute kCursorHold{TARV_CLI_ATTRIBUTE(SQL_ATTR_CURSOR_HOLD), db2_cli_call::kSetCursorHold};
inline constexpr CliAttribute kRowArraySize{TARV_CLI_ATTRIBUTE(SQL_ATTR_ROW_ARRAY_SIZE), db2_cli_call::kSetRowsetSize};
inline constexpr CliAttribute kRowsFetched{TARV_CLI_ATTRIBUTE(SQL_ATTR_ROWS_FETCHED_PTR)};
inline constexpr CliAttribute kParameterSetSize{TARV_CLI_ATTRIBUTE(SQL_ATTR_PARAMSET_SIZE)};
inline constexpr CliAttribute kParametersProcessed{TARV_CLI_ATTRIBUTE(SQL_ATTR_PARAMS_PROCESSED_PTR)};
inline constexpr CliAttribute kStatementIsolation{TARV_CLI_ATTRIBUTE(SQL_ATTR_STMTTXN_ISOLATION),
                                                  db2_cli_call::kSetStatementIsolation};

#undef TARV_CLI_ATTRIBUTE

/// The library takes a number in the place of a pointer.
inline cli::SQLPOINTER as_attribute_value(int32_t number) {
    // Widening to intptr_t first keeps the sign, so -1 remains -1 in a 64-bit pointer. The result
    // must not be dereferenced.
    return reinterpret_cast<cli::SQLPOINTER>(static_cast<intptr_t>(number));
}

}  // namespace tarv::driver
