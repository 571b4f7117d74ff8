#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "standins/postgres/cursor.h"

namespace tarv::ocilib {

/// One of the driver's statements, in PostgreSQL's words.
struct Translation {
    enum class Kind {
        kQuery,
        kChange,      // INSERT, UPDATE, DELETE
        kLock,        // LOCK TABLE, which joins the transaction
        kDefinition,  // commits before and after itself, and waits for no lock
        kSetting,     // of the session
        kNothing,     // asks for what holds here anyway
        kAdminister,  // accounts, roles and tablespaces
    };

    Kind kind = Kind::kNothing;
    std::string sql;
    /// The markers' names, without the colon and in upper case, in the order of $1, $2, ...; a name may stand twice.
    std::vector<std::string> markers;
    /// Of each marker: whether it is compared with a text literal or another marker, and a CHAR when bound as one.
    std::vector<bool> compared;
    /// Of WAIT n: how long it waits for a lock.
    std::optional<int32_t> lock_wait;
    bool no_wait = false;  // NOWAIT, for the table's lock too
    bool locks = false;    // a query that locks the rows it reads
    /// Of a query of one table, for the LOB locators that it fetches: the table, its select list, and the query with
    /// each row's ctid before that list.
    std::string table;
    std::vector<std::string> columns;
    std::string with_row_ids;
    /// Of a read of one table that asks for the rows behind one of its rows: the column of the select list that each
    /// marker is compared with (`call_level::markers_behind_a_row`); empty for any other statement.
    std::vector<int> markers_behind;
    /// Of a read of one table that locks nothing and has no limit, in one direction of an order of its select list's
    /// numbers: the read without its order, which its cursor reads in pages as the fetches come to them.
    std::optional<postgres::Query> paged;
    /// Oracle's number of the error, when the statement is not understood.
    int32_t refused = 0;
    std::shared_ptr<const struct Administration> administration;
};

/// Nothing is refused by running it: a statement that the driver would not write gets ORA-00900, or the error of
/// the setting that it names. Offered beside the call interface, for the fuzzer of the translator.
TARV_EXPORT Translation translate(std::string_view sql);

/// The statements that make the schema `oracle`: the one-row table, the NLS parameters and the functions with
/// Oracle's rules, which the search path finds before PostgreSQL's own.
TARV_EXPORT std::string oracle_schema();

}  // namespace tarv::ocilib
