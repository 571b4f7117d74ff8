// The leaves of tables that a driver inside this process serves: the driver library's fetch factory makes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "sql/exec/database_instance.h"
#include "sql/exec/fetch_provider.h"
#include "sql/exec/rowsource/fetch.h"

namespace tarv {

/// What the runtime plugs into the statements. A table that a driver program serves, or any table while
/// DISABLE_COMBO_OPTIMIZATION is set or the statement forbids in-process fetches, is read through the SQL agent of
/// its driver (SQLRSNetFetch).
class SQLComboFetchProvider : public SQLFetchProvider {
public:
    std::unique_ptr<SQLRowSource> CreateFetch(std::string_view table, int32_t compnr,
                                              const SQLIndexHint* hint) override;
    /// Sends the driver the table's dictionary when it lacks it, and asks once more. The leaf maps the
    /// statement's transactions to the driver's sessions.
    std::unique_ptr<SQLRowSource> CreateFetch(std::string_view table, int32_t compnr, const SQLIndexHint* hint,
                                              const SQLFetchOrigin& origin) override;
};

SQLComboFetchProvider& sql_combo_fetches();

/// Maps a transaction to its session on the in-process driver that serves the instance's tables.
class SQLComboSessionIdMapper : public SQLSessionIdMapper {
public:
    explicit SQLComboSessionIdMapper(std::unique_ptr<SQLDatabaseInstance> instance);

    /// Attaches the session when the transaction has none there yet. Throws SQLExQDMError when it cannot, and
    /// SQLExInvalidExecTree when the server is a driver program.
    int32_t Map(int32_t transaction) override;

private:
    std::unique_ptr<SQLDatabaseInstance> instance;
};

}  // namespace tarv
