/*
 * Translates a failure's SQLSTATE into the code and state that DB2 reports, through one ordered
 * table searched from the top. The failure's message is kept, with the reported state added at its
 * end.
 */
#include "standins/db2cli/diagnostics.h"

#include <algorithm>

#include "standins/db2cli/authorities.h"

namespace tarv::db2cli {
namespace {

struct Counterpart {
    std::string_view theirs;  // a state of PostgreSQL, or the beginning of a class of them
    int32_t sqlcode;
    const char* sqlstate;  // null: the same
};

constexpr int32_t kInterfaceError = -99999;

// The first row whose text begins the state wins, so a full state must stand before its class:
// 42P01 gives -204 and 42704, but behind the row "42" it would give -104 and 42601. The empty text
// in the last row begins every state and must stay last.
constexpr Counterpart kCounterparts[] = {
    {postgres::kCannotConnect, -1032, "57019"},
    {postgres::kInvalidPassword, -30082, "08001"},
    {postgres::kNoSuchDatabase, -1013, "42705"},
    {postgres::kEntryRefused, -1060, "08004"},
    {"08", -1224, "55032"},
    {postgres::kRolledBack, -911, "40001"},
    {"40", -913, "57033"},     // deadlock
    {"55P03", -913, "57033"},  // lock time-out
    {"23505", -803},
    {"23502", -407},
    {"21000", -811},
    {"22012", -801},
    {kOutOfRange, -802},
    {call_level::kNoIndicator, -305},
    {kBadSubstring, -138},
    {"22019", -130},
    {"22025", -130},
    {"22007", -180},
    {call_level::kBadCharacter, -330},
    {kBadDate, -181, "22007"},
    {postgres::kCursorClosed, -501, "24501"},
    {kBadLocator, -423},
    {"3F000", -204, "42704"},  // no such schema
    {"42P01", -204, "42704"},  // table
    {"42704", -204},           // index
    {"42P07", -601, "42710"},
    {"42703", -206},
    {"42701", -612, "42711"},
    {kWrongType, -408, "22005"},
    {"42883", -401, "22005"},
    {"42501", -551},
    {kNotHeld, -556},
    {"42", -104, "42601"},
    {"53100", -968, "57011"},
    {"54", -101, "54001"},
    {"HY", kInterfaceError},
    {kWrongParameters, kInterfaceError},
    {"", -901, "58004"},
};

}  // namespace

Diagnostic diagnostic_for(const postgres::Failure& failure) {
    // The search needs no check for the end, since the last row matches whatever is left. A row
    // without a state passes the failure's own on: 23505 gives -803 and a message ending in
    // "SQLSTATE=23505".
    const auto& [theirs, sqlcode, sqlstate] = *std::ranges::find_if(
        kCounterparts, [&](const Counterpart& row) { return failure.sqlstate.starts_with(row.theirs); });
    return {sqlcode, sqlstate ? sqlstate : failure.sqlstate,
            failure.message + " SQLSTATE=" + (sqlstate ? sqlstate : failure.sqlstate)};
}

}  // namespace tarv::db2cli
