#pragma once

#include "platform/export.h"
#include "standins/db2cli/locators.h"
#include "standins/postgres/cursor.h"
#include "standins/postgres/tokens.h"

namespace tarv::db2cli {

/// One of the driver's statements, in PostgreSQL's words.
struct Translation {
    enum class Kind {
        kQuery,
        kInsert,
        kChange,  // an UPDATE or DELETE, which reports that it found no row
        kAppend,  // a change that appends its first parameter to a BLOB of the row whose reference is the second
        kDefinition,
        kFreeLocator,
        kNothing,    // asks for what holds here anyway
        kAuthority,  // a GRANT or REVOKE, whose text the connection's schema completes
        kCatalog,    // a table space or a buffer pool, which are rows of the instance's catalog
    };

    Kind kind;
    postgres::Query query;  // for the other kinds only its text
    size_t markers = 0;
    int64_t max_rows = 0;
    /// For a read without locks that asks for the rows behind one of its own, the column that each marker is
    /// compared with (`markers_behind_a_row`).
    std::vector<int> markers_behind;
    /// Of an INSERT whose markers all lie in its one row of VALUES: the text up to that row, and the row, so that the
    /// rows of an array insert can go as one statement (`rows_insert`).
    std::string insert_head;
    postgres::Tokens insert_row;
    /// Of a query of one column in the rows of one key, which leaves large values at the server: the reads of them.
    /// The query's text is then that of `ValuesAtServer`.
    std::shared_ptr<const ValuesAtServer> values_at_server;
    /// Of a definition: what follows it in the same transaction.
    std::vector<std::string> afterwards;
};

/// The most parameters that one statement may carry at PostgreSQL.
inline constexpr size_t kMostParameters = 65535;

/// The translation's INSERT with `rows` rows of VALUES, whose markers are those of each row in turn; nothing when its
/// markers do not all lie in one row of VALUES.
std::optional<std::string> rows_insert(const Translation& translation, size_t rows);

/// `sql` is UTF-8. Nothing for a statement that the driver would not write. Offered beside the CLI, for the fuzzer
/// of the driver's native SQL.
TARV_EXPORT std::optional<Translation> translate(std::string_view sql);

/// The tables of a DB2 database live in the schema of that name, which must be a plain word. The user is an account.
std::optional<postgres::Login> login_for(const std::string& database, const std::string& user,
                                         const std::string& password);
/// The instance itself, for the administrative interface, which makes its catalog at the owner's first use.
postgres::Login instance_login(const std::string& user, const std::string& password);

/// The schema of a database's name, in lower case; nothing for a name that is no plain word.
std::optional<std::string> schema_of(const std::string& database);

}  // namespace tarv::db2cli
