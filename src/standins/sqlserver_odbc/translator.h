#pragma once

// The T-SQL that SQL Server's layer and the SQL text generator write, in PostgreSQL's words. Only those forms are
// taken; any other text is refused as SQL Server refuses what it cannot read, so that nothing unknown ever runs.

#include <memory>
#include <variant>

#include "platform/export.h"
#include "standins/postgres/cursor.h"

namespace tarv::sqlserver_odbc {

/// What a statement does, as far as the numbers of its failures depend on it.
enum class Verb {
    kSelect,
    kInsert,
    kUpdate,
    kDelete,
    kCreateTable,
    kCreateIndex,
    kAddPrimaryKey,
    kDropTable,
    kDropIndex,
    kAlterTable,
    kDropStatistics,
    kDropConstraint,
    kLockTable,
    kSetLockTimeout,
    kUse,         // the connection's database
    kAdminister,  // of the server, its databases and accounts
};

struct Administration;

struct Translation {
    Verb verb;
    postgres::Query query;  // of a statement other than a SELECT only the text
    size_t markers = 0;
    size_t columns = 0;        // of a SELECT's result
    int32_t lock_timeout = 0;  // of SET LOCK_TIMEOUT: PostgreSQL's, in milliseconds, where 0 waits without end
    /// Of a read of the rows behind one row, for each marker the select list's column that it is compared with
    /// (`call_level::markers_behind_a_row`); empty for any other statement.
    std::vector<int> markers_behind;
    std::string catalog;  // of USE
    std::shared_ptr<const Administration> administration;
    bool holds_password = false;  // the text is never shown where its caller may not see it
    bool of_the_moment =
        false;  // its text holds what the server's settings are now, so it is translated anew each time

    bool is_query() const { return verb == Verb::kSelect; }
    bool is_definition() const { return verb >= Verb::kCreateTable && verb <= Verb::kDropConstraint; }
    /// An UPDATE or DELETE, which reports that it found no row.
    bool finds_rows() const { return verb == Verb::kUpdate || verb == Verb::kDelete; }
};

/// Why SQL Server would not take the statement: its error number and text.
struct Refusal {
    int32_t native;
    std::string message;
};

constexpr int32_t kIncorrectSyntax = 102, kMoreColumns = 109, kMoreValues = 110, kSizeTooLarge = 131,
                  kUnionColumns = 205, kNamedTwice = 264, kInvalidCollation = 448;

/// `sql` is UTF-8. Offered beside the driver's functions, for the fuzzer of the translator.
TARV_EXPORT std::variant<Translation, Refusal> translate(std::string_view sql);

/// The statements that make the functions and operators that the translations call, in the schema `msql`, and a
/// query that tells whether they are there.
TARV_EXPORT extern const std::string kInstallation;
TARV_EXPORT extern const std::string kIsInstalled;

}  // namespace tarv::sqlserver_odbc
