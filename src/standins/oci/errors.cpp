/*
 * Makes errors in Oracle's numbering, for a fault that the library finds itself or for a failure
 * that PostgreSQL reports. The first kind looks its text up by number; the second turns the
 * SQLSTATE into a number and keeps PostgreSQL's own message. Both pass through one formatter, and
 * the tables they read are constant.
 */
#include "standins/oci/errors.h"

#include <algorithm>
#include <string_view>

#include "util/strings.h"

namespace tarv::ocilib {
namespace {

struct Counterpart {
    std::string_view sqlstate;  // or the beginning of a class of them
    int32_t code;
};

constexpr int32_t kDuplicateKey = 1, kBusy = 54, kDeadlock = 60, kInternal = 600, kWaitExpired = 30006;

// The first row whose text begins the SQLSTATE wins, so a full state must stand before a row for
// its class. 40001 and 40P01 both reach ORA-00060 through "40".
constexpr Counterpart kCounterparts[] = {
    {"23505", kDuplicateKey},
    {"55P03", kBusy},
    {"40", kDeadlock},
    {"57014", kCancelled},
    {"42P01", 942},
    {"42P07", 955},
    {"23502", 1400},
    {"22001", 12899},
    {"28P01", 1017},
    {"28000", 1045},  // a role that may not log in: a user without connect
    {postgres::kNoSuchDatabase, 1017},
    {postgres::kCannotConnect, 12541},
    {"08", 3113},
    {"42703", 904},
    {"42704", 1418},
    {"22P02", 1722},
    {"22012", 1476},
    {"22003", kNumericOverflow},
    {"21000", 1427},
    {postgres::kActiveTransaction, kNotFirstInTransaction},
    {"25006", 1456},
    {"42601", kInvalidStatement},
    {"", kInternal},
};

struct Text {
    int32_t code;
    const char* text;
};

// Read only for errors that the library finds; a number that comes just from kCounterparts, such
// as 942, needs no row here.
constexpr Text kTexts[] = {
    {kInvalidStatement, "invalid SQL statement"},
    {kNotAllBound, "not all variables bound"},
    {kNotLoggedOn, "not logged on"},
    {kCancelled, "user requested cancel of current operation"},
    {kBadVariable, "illegal variable name/number"},
    {kNullFetched, "fetched column value is NULL"},
    {kTruncated, "fetched column value was truncated"},
    {kNotFirstInTransaction, "SET TRANSACTION must be first statement of transaction"},
    {kIntegerOverflow, "converting column overflows integer datatype"},
    {kBadYear, "(full) year must be between -4713 and +9999, and not be 0"},
    {kBadDate, "a non-numeric character was found where a numeric was expected"},
    {kInvalidSessionOption, "invalid option for ALTER SESSION"},
    {kUnimplemented, "unimplemented feature"},
    {kNotConnected, "not connected to ORACLE"},
    {kBadConnectIdentifier, "TNS:could not resolve the connect identifier specified"},
    {kBadNlsSetting, "Cannot access NLS data files or invalid environment specified"},
    {kBadLocator, "invalid LOB locator specified"},
    {kNotExecuted, "statement handle not executed"},
    {kFetchFault, "A Truncation or null fetch error occurred"},
    {kIllegalAttribute, "illegal attribute type"},
    {kZeroIterations, "zero iteration count"},
    {kBadLobArgument, "illegal parameter value in OCI lob function"},
    {kTrimBeyondEnd, "specified trim length is greater than current LOB value's length"},
    {kNotInSelectList, "variable not in select list"},
    {kOutOfSequence, "fetch out of sequence"},
    {kNumericOverflow, "numeric overflow"},
};

// Pads the number to five digits, so 54 becomes ORA-00054, and passes the length because a view
// need not end in a null character.
std::string message(int32_t code, std::string_view text) {
    return formatted("ORA-%05d: %.*s", code, static_cast<int>(text.size()), text.data());
}

}  // namespace

OracleError oracle_error(int32_t code) {
    const auto* known = std::ranges::find(kTexts, code, &Text::code);
    return {code, message(code, known == std::end(kTexts) ? "" : known->text)};
}

OracleError oracle_error(const postgres::Failure& failure, bool waits_for_locks) {
    // The row is used below without a check for the end, so the table's last row must match any
    // state.
    const auto* row = std::ranges::find_if(kCounterparts, [&](const Counterpart& counterpart) {
        return failure.sqlstate.starts_with(counterpart.sqlstate);
    });
    // Only the busy code depends on waiting: 55P03 gives 54, or 30006 for a statement that waits,
    // while a deadlock stays 60.
    const int32_t code = row->code == kBusy && waits_for_locks ? kWaitExpired : row->code;
    return {code, message(code, failure.message)};
}

}  // namespace tarv::ocilib
