/*
 * Turns what PostgreSQL reports for a failed statement into the numbers that an Informix client
 * expects, and supplies the message text for those numbers. A failure's SQLSTATE and the kind of
 * statement pick a row of one constant table, which gives the SQLCODE and perhaps an ISAM number;
 * the first name quoted in PostgreSQL's message usually becomes the parameter. The text of an
 * SQLCODE comes from a second table, with its "%s" still unfilled, so whoever shows it puts the
 * parameter in. A number added to the first table needs a row in the second too, or its lookup
 * gives null. Nothing here changes any state.
 */
#include "standins/esql/errors.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace tarv::esqllib {
namespace {

using Kind = Translation::Kind;

// These go into `InformixError::isam`, the second number beside the SQLCODE. A mapping that names
// none leaves it at 0.
constexpr int32_t kIsamDuplicate = -100, kIsamTableLocked = -106, kIsamRecordLocked = -107, kIsamDeadlock = -143;

/// Kinds that a mapping may name in place of one kind.
enum class Kinds { kOne, kAny, kDefinitions };

// `kind` counts only where `kinds` is kOne; in the other rows it is a filler that `fits` does not
// read. Since the first fitting row wins, the rows for single kinds have to stand above the kAny
// row of the same SQLSTATE. For 23505 an UPDATE gives -346, a CREATE INDEX -371, and whatever else
// gets that far -239, although that row names kInsert.
struct Mapping {
    std::string_view sqlstate;
    Kinds kinds;
    Kind kind;
    int32_t sqlcode;
    int32_t isam = 0;
};

// The first that fits the statement's kind applies.
constexpr Mapping kMappings[] = {
    {"23505", Kinds::kOne, Kind::kUpdate, -346, kIsamDuplicate},
    {"23505", Kinds::kOne, Kind::kCreateIndex, -371},
    {"23505", Kinds::kAny, Kind::kInsert, -239, kIsamDuplicate},
    {"55P03", Kinds::kOne, Kind::kQuery, -244, kIsamRecordLocked},
    {"55P03", Kinds::kOne, Kind::kUpdate, -346, kIsamRecordLocked},
    {"55P03", Kinds::kOne, Kind::kDelete, -240, kIsamRecordLocked},
    {"55P03", Kinds::kOne, Kind::kInsert, -271, kIsamRecordLocked},
    {"55P03", Kinds::kOne, Kind::kLockTable, -289, kIsamRecordLocked},
    {"55P03", Kinds::kDefinitions, Kind::kCreateTable, -242, kIsamTableLocked},
    {"55P03", Kinds::kAny, Kind::kQuery, -243, kIsamRecordLocked},
    {"40P01", Kinds::kOne, Kind::kQuery, -244, kIsamDeadlock},
    {"40P01", Kinds::kOne, Kind::kUpdate, -346, kIsamDeadlock},
    {"40P01", Kinds::kOne, Kind::kDelete, -240, kIsamDeadlock},
    {"40P01", Kinds::kOne, Kind::kInsert, -271, kIsamDeadlock},
    {"40P01", Kinds::kAny, Kind::kQuery, -243, kIsamDeadlock},
    {"57014", Kinds::kAny, Kind::kQuery, -213},
    {"42P01", Kinds::kAny, Kind::kQuery, kTableNotFound},
    {"42P07", Kinds::kOne, Kind::kCreateIndex, -316},
    {"42P07", Kinds::kAny, Kind::kQuery, -310},
    {"42704", Kinds::kOne, Kind::kDropIndex, -319},
    {"42703", Kinds::kAny, Kind::kQuery, -217},
    {"42601", Kinds::kAny, Kind::kQuery, kSyntaxError},
    {"42883", Kinds::kAny, Kind::kQuery, -674},
    {"42804", Kinds::kAny, Kind::kQuery, kWrongType},
    {"42846", Kinds::kAny, Kind::kQuery, kWrongType},
    {"42501", Kinds::kAny, Kind::kQuery, -272},
    {"22012", Kinds::kAny, Kind::kQuery, -1202},
    {"21000", Kinds::kAny, Kind::kQuery, -284},
    {"22001", Kinds::kAny, Kind::kQuery, -1279},
    {"22003", Kinds::kAny, Kind::kQuery, -1215},
    {"22007", Kinds::kAny, Kind::kQuery, -1262},
    {"22008", Kinds::kAny, Kind::kQuery, -1263},
    {"22P02", Kinds::kAny, Kind::kQuery, -1213},
    {"23502", Kinds::kAny, Kind::kQuery, -391},
    {"23503", Kinds::kOne, Kind::kDelete, -692},
    {"23503", Kinds::kAny, Kind::kQuery, -691},
    {"23514", Kinds::kAny, Kind::kQuery, -530},
    {"24000", Kinds::kAny, Kind::kQuery, kCursorNotOpen},  // a read in pages whose last page failed
    {"25001", Kinds::kAny, Kind::kQuery, kAlreadyInTransaction},
    {"25P01", Kinds::kAny, Kind::kQuery, kNotInTransaction},
    {"28P01", Kinds::kAny, Kind::kQuery, -951},
    {"28000", Kinds::kAny, Kind::kQuery, -951},
    {"3D000", Kinds::kAny, Kind::kQuery, -329},
    {"08004", Kinds::kAny, Kind::kQuery, -387},
    {"08001", Kinds::kAny, Kind::kQuery, kNetworkFailure},
    {"08006", Kinds::kAny, Kind::kQuery, kNetworkFailure},
};

// `text` has to be a string literal: `message_of` hands out its data as a C string and relies on
// the terminating null behind it.
struct Message {
    int32_t sqlcode;
    std::string_view text;
};

// One text for each number that the runtime reports.
constexpr Message kMessages[] = {
    {100, "No matching records found."},
    {kSyntaxError, "A syntax error has occurred."},
    {kTableNotFound, "The specified table (%s) is not in the database."},
    {-213, "Statement interrupted by user."},
    {-217, "Column (%s) not found in any table in the query (or SLV is undefined)."},
    {-239, "Could not insert new row - duplicate value in a UNIQUE INDEX column (Unique Index:%s)."},
    {-240, "Could not delete a row."},
    {-242, "Could not open database table (%s)."},
    {-243, "Could not position within a table (%s)."},
    {-244, "Could not do a physical-order read to fetch next row."},
    {kNotInTransaction, "Not in transaction."},
    {kNoTransactions, "Transaction not available."},
    {kCursorNotOpen, "Cursor not open."},
    {-254, "Too many or too few host variables given."},
    {-271, "Could not insert new row into the table."},
    {-272, "No SELECT permission for %s."},
    {-284, "A subquery has returned not exactly one row."},
    {-289, "Cannot lock table (%s)."},
    {-310, "Table (%s) already exists in database."},
    {-316, "Index (%s) already exists in database."},
    {-319, "Index does not exist in ISAM file."},
    {-329, "Database not found or no system permission."},
    {-346, "Could not update a row in the table."},
    {kNotConnected, "Database not selected yet."},
    {-371, "Cannot create unique index on column with duplicate data."},
    {-387, "No connect permission."},
    {-391, "Cannot insert a null into column (%s)."},
    {kNotPrepared, "The cursor or statement is not available."},
    {-530, "Check constraint (%s) failed."},
    {kAlreadyInTransaction, "Already in transaction."},
    {-674, "Routine (%s) can not be resolved."},
    {kTableChanged, "Table (%s) has been dropped, altered, or renamed."},
    {-691, "Missing key in referenced table for referential constraint (%s)."},
    {-692, "Key value for constraint (%s) is still being referenced."},
    {-951, "Incorrect password or user %s is not known on the database server."},
    {-1202, "An attempt was made to divide by zero."},
    {-1213, "A character to numeric conversion process failed."},
    {-1215, "Value exceeds limit of INTEGER precision."},
    {kWrongType, "It is not possible to convert between the specified types."},
    {-1262, "Non-numeric character in datetime or interval."},
    {-1263,
     "A field in a datetime or interval value is incorrect or an illegal operation specified on datetime field."},
    {-1279, "Value exceeds string column length."},
    {kConnectionNameInUse, "Connection name %s is in use."},
    {kNoConnection, "Connection does not exist."},
    {kBadCall, "The runtime was called wrongly: %s."},
    {kUnlisted, "The database server failed: %s."},
    {kNetworkFailure, "System error occurred in network function: %s."},
};

// Tells whether a row applies to this failure. The SQLSTATE must match in full, not just its
// two-character class.
bool fits(const Mapping& mapping, const postgres::Failure& failure, Kind kind) {
    if (mapping.sqlstate != failure.sqlstate) return false;
    switch (mapping.kinds) {
        case Kinds::kOne: return mapping.kind == kind;
        case Kinds::kAny: return true;
        // A range over the order of the enumerators, so moving one in `Translation::Kind` changes
        // what matches. It takes in kLockTable, which gets its own number for 55P03 because its
        // row stands earlier. kAuthority lies outside it, unlike in `is_definition()`, and falls
        // through to the kAny row.
        case Kinds::kDefinitions: return kind >= Kind::kCreateTable && kind <= Kind::kStatistics;
    }
    return false;
}

/// The first name in double quotes in PostgreSQL's message, such as that of a missing table.
std::string quoted_name(std::string_view message) {
    // For `relation "orders" does not exist` the quotes are at 9 and 16, so six characters from 10
    // on are taken: orders.
    const size_t open = message.find('"');
    // Without an opening quote `close` takes over npos, so a message with no quote or just one
    // gives an empty name instead of a cut-off one.
    const size_t close = open == message.npos ? open : message.find('"', open + 1);
    return close == message.npos ? "" : std::string(message.substr(open + 1, close - open - 1));
}

}  // namespace

// For errors that do not come from PostgreSQL: the ISAM number stays 0 and the SQLSTATE keeps its
// default of IX000.
InformixError informix_error(int32_t sqlcode, std::string parameter) {
    return {.sqlcode = sqlcode, .parameter = std::move(parameter)};
}

// Looks for the first fitting row, then builds the parameter and the SQLSTATE from the failure
// itself. The kind matters as much as the failure: 40P01 is -244 in a query but -346 in an update.
InformixError informix_error(const postgres::Failure& failure, Kind kind) {
    const auto* mapping = std::ranges::find_if(kMappings, [&](const Mapping& m) { return fits(m, failure, kind); });
    // A failure without a row keeps all that is known of it. With SQLSTATE 53300, the parameter is
    // "53300: " and PostgreSQL's message, so the cause can still be read from the general number.
    if (mapping == std::end(kMappings)) {
        return {
            .sqlcode = kUnlisted, .parameter = failure.sqlstate + ": " + failure.message, .sqlstate = failure.sqlstate};
    }
    std::string parameter = quoted_name(failure.message);
    // The text for a network failure asks for the cause, not for a name. A quoted part of such a
    // message may be no more than the host, so the whole message replaces it.
    if (mapping->sqlcode == kNetworkFailure || mapping->sqlcode == kUnlisted) parameter = failure.message;
    // Informix reports a lost link as a failure of communication.
    const std::string sqlstate = failure.sqlstate.starts_with("08") ? "08S01" : failure.sqlstate;
    // All of class 08 leaves here as 08S01, also 08004, which still keeps its own SQLCODE of -387.
    // Other states pass through as PostgreSQL gave them.
    return {mapping->sqlcode, mapping->isam, std::move(parameter), sqlstate};
}

// The result points into constant data: it stays valid for the whole run and the caller must not
// free it. A caller has to expect null, as `esql_message` does.
const char* message_of(int32_t sqlcode) {
    const auto* message = std::ranges::find(kMessages, sqlcode, &Message::sqlcode);
    return message == std::end(kMessages) ? nullptr : message->text.data();
}

}  // namespace tarv::esqllib
