#include "standins/sqlserver_odbc/diagnostics.h"

#include <algorithm>
#include <span>

#include "standins/call_level/buffers.h"
#include "util/strings.h"

namespace tarv::sqlserver_odbc {
namespace {

/// A condition that the verb of the statement may tell apart: any verb where `verb` is empty.
struct Counterpart {
    std::string_view theirs;  // a state of PostgreSQL, or the beginning of a class of them
    std::optional<Verb> verb;
    int32_t native;
    const char* sqlstate;  // null: the same
};

constexpr Counterpart kCounterparts[] = {
    {"28", {}, kLoginFailed, "28000"},
    {postgres::kCannotConnect, {}, 2, "08001"},
    {"08", {}, 10054, "08S01"},
    {"57P", {}, 10054, "08S01"},  // the server ended the connection
    {"40P01", {}, kDeadlock, "40001"},
    {"40001", {}, kDeadlock, "40001"},
    {postgres::kRolledBack, {}, 3998, "25000"},
    {"55P03", {}, 1222, "HYT00"},  // lock time-out
    {"57014", {}, 0, "HYT00"},     // statement time-out
    {"23505", Verb::kCreateIndex, 1505, "23000"},
    {"23505", Verb::kAddPrimaryKey, 1505, "23000"},
    {"23505", {}, 2601, "23000"},
    {"23502", {}, 515, "23000"},
    {"23", {}, 547, "23000"},
    {"22012", {}, 8134, "22012"},
    {"22003", {}, 8115, "22003"},
    {"22001", {}, 8152, "22001"},
    {"22011", {}, 536, "42000"},
    {"22007", {}, 241, "22007"},
    {"22008", {}, 242, "22008"},
    {"22", {}, 245, "22018"},
    {"21000", {}, 512, "21000"},
    {postgres::kCursorClosed, {}, 16930, "24000"},
    {"42P01", Verb::kDropTable, 3701, "42S02"},
    {"42P01", {}, 208, "42S02"},
    {"3F000", {}, 208, "42S02"},
    {"42704", Verb::kDropIndex, 3701, "42S12"},
    {"42704", Verb::kDropConstraint, 3728, "42000"},
    {"42704", {}, 208, "42S02"},
    {"42P07", Verb::kCreateIndex, 1913, "42S11"},
    {"42P07", {}, 2714, "42S01"},
    {"42P16", {}, 1779, "42000"},
    {"42703", {}, 207, "42S22"},
    {"42701", {}, 2705, "42S21"},
    {"42712", {}, 1011, "42000"},  // an alias given twice
    {"42804", {}, 206, "22018"},
    {"42883", {}, 206, "22018"},
    {"42501", {}, 229, "42000"},
    {"42601", {}, 102, "42000"},
    {"42", {}, 8180, "42000"},
    {"2BP01", {}, 3723, "42000"},
    {"53200", {}, 701, "HY001"},
    {"53100", {}, 1105, "42000"},
    {"54000", {}, 7119, "42000"},   // a BLOB beyond 2 GiB - 1
    {"MS574", {}, 15574, "42000"},  // a table without statistics
};

/// The driver's own failures, and those that the buffers find: they have no native number.
constexpr std::pair<std::string_view, const char*> kDriverStates[] = {
    {call_level::kWrongParameters, "07002"}, {call_level::kWrongType, "07006"},    {call_level::kOutOfRange, "22003"},
    {call_level::kBadDate, "22008"},         {call_level::kBadCharacter, "22018"}, {call_level::kTruncated, "22001"},
    {postgres::kCursorClosed, "24000"},
};

}  // namespace

Diagnostic diagnostic_for(const postgres::Failure& failure, std::optional<Verb> verb, bool primary_key) {
    const auto known = std::ranges::find_if(kCounterparts, [&](const Counterpart& row) {
        return failure.sqlstate.starts_with(row.theirs) && (!row.verb || row.verb == verb);
    });
    if (known == std::end(kCounterparts)) {
        return {"HY000", 0,
                formatted("%s (SQLSTATE %s of PostgreSQL)", failure.message.c_str(), failure.sqlstate.c_str())};
    }
    const bool primary = known->native == 2601 && primary_key;
    return {known->sqlstate ? known->sqlstate : failure.sqlstate, primary ? 2627 : known->native, failure.message};
}

Diagnostic driver_diagnostic(const postgres::Failure& failure) {
    const auto* known =
        std::ranges::find(kDriverStates, failure.sqlstate, &std::pair<std::string_view, const char*>::first);
    return {known == std::end(kDriverStates) ? failure.sqlstate : known->second, 0, failure.message};
}

Diagnostic diagnostic_for(const Refusal& refusal) {
    return {"42000", refusal.native, refusal.message};
}

}  // namespace tarv::sqlserver_odbc
