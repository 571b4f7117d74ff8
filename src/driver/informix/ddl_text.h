#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "driver/framework/dictionary/dictionary.h"

// The texts of CREATE TABLE, CREATE INDEX and DROP INDEX, with the storage clauses of the parameter files.

namespace tarv::driver {

/// The clauses of a table's storage parameters: "with no log " for TEMP, "in SPACE ", "extent size N ",
/// "next size N ", "lock mode MODE " (row by default), and a fragment clause.
struct StorageClauses {
    bool temporary = false;
    std::string table;     // all but the fragment clause
    std::string dbspace;   // "in SPACE ", alone
    std::string fragment;  // the text after FRAGMENT BY, or empty
};
StorageClauses inf_storage_clauses(std::string_view parameters);

/// The column type of a column by its host type: "smallint", "char(n)" and the like; nothing for a host type that no
/// column type has.
std::optional<std::string> inf_column_type_text(const dbs_column& column);

/// Nothing after an internal error for a column whose host type no column type has.
std::optional<std::string> inf_create_table_text(const dbs_dd& dd, std::string_view parameters);
std::string inf_create_index_text(const dbs_dd& dd, const dbs_index& index, std::string_view table_parameters,
                                  std::string_view index_parameters);
std::string inf_drop_index_text(const dbs_dd& dd, const dbs_index& index);

}  // namespace tarv::driver
