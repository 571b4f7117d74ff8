// The tables and columns that the names in a query stand for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "db/classic/query_tree.h"

namespace tarv::classic {

/// The most table references of one query, in all its blocks.
inline constexpr size_t kMaxQueryTables = 512;

/// The block's own table of that name, if any.
qp_table* qc_find_table(const qp_select& block, std::string_view name);

/// The same, or else a new reference to a dictionary table. One that does not exist is an error.
qp_table* qc_find_or_add_table(qp_select& block, const std::string& dictionary_name, const std::string& name);

enum class ColumnSearch {
    kBlock,     // the block's own tables
    kOutward,   // and then those of the enclosing blocks
    kAddTable,  // the block's tables, and then the dictionary table that qualifies the name
};

/// The use of the column that a name, plain or qualified, stands for. An ambiguous name and a table that lacks its
/// column are errors; an unknown name is one only with kAddTable.
qp_colref* qc_find_column(qp_select& block, const std::string& name, ColumnSearch search);

/// The name by which the query knows a column of a table.
std::string qualified_name(const qp_table& table, const qpd_column& column);

/// A kColumn operand; for a combined column a kCombinedColumn with its parts.
qp_operand* qc_column_operand(qp_colref& use);

/// Makes a kCombined list a kCombinedColumn when it holds columns of one table that an index serves.
qp_operand* qc_combined_index_operand(qp_operand* list);

}  // namespace tarv::classic
