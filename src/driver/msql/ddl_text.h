#pragma once

#include <optional>
#include <string>

#include "driver/framework/dictionary/dictionary.h"

// The statements of the table actions, in this driver's table format on SQL Server. What comes from the storage
// parameters and the settings is taken only in a form that cannot change the statement: a fill factor of 0 to 100,
// and file groups, collations and the group's name as plain names.

namespace tarv::driver {

/// The numbers are those that the log shows.
enum class MsqlStatementKind {
    kCreateTable = 1,
    kDropTable,
    kCreateIndex,
    kDropIndex,
    kLockTable,
    kClearTable,
    kCountRows,
    kGrantTable,
    kClearRefcnt,
    kDropPrimaryIndex,
};

const char* msql_statement_kind_name(MsqlStatementKind kind);

/// Lock hints of a lock statement.
enum MsqlLockHint : int32_t { kTabLockX = 1, kTabLock = 2 };

/// Letters, digits and underscores, not beginning with a digit.
bool msql_is_plain_name(std::string_view name);

/// The text, or nothing with `dbs_errno` set and the reason pending: 103 for an unknown index.
std::optional<std::string> msql_build_table_statement(const dbs_dd& dd, MsqlStatementKind kind, int32_t argument);

/// The type of a column in CREATE TABLE; nothing after a report.
std::optional<std::string> msql_column_type_text(const dbs_dd& dd, const dbs_column& column);

/// " COLLATE name" with the setting of the wide or the narrow texts; empty when it is empty, nothing after a report
/// of a setting that is no plain name.
std::optional<std::string> msql_collation_clause(bool unicode);

/// " WITH FILLFACTOR=n" and " ON [group]" from a parameter text; empty when it names none, nothing after a report.
std::optional<std::string> msql_fillfactor_clause(std::string_view parameters);
std::optional<std::string> msql_filegroup_clause(std::string_view parameters);

/// The index number after the first CLUSTER of the texts, in this order; 1 when none names one.
int32_t msql_cluster_number(std::string_view table_parameters, std::string_view index_parameters);

}  // namespace tarv::driver
