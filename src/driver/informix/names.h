#pragma once

#include <string>
#include <string_view>

// The database's names of tables, indexes and the one-row table.

namespace tarv::driver {

/// "owner".tNAMECCC: the group in double quotes, the table code and the company in three digits.
std::string inf_table_name(std::string_view group, std::string_view table, int compnr);

/// "owner".tarvdual.
std::string inf_single_row_table_name(std::string_view group);

/// An index's name, from its table's database name: REST_NAME_OWNER for an index with a name of its own, else
/// REST, the number in as few digits as it needs, 'a' and the owner cut to what is left of six characters.
std::string inf_index_name(std::string_view table_name, int number, std::string_view own_name);

}  // namespace tarv::driver
