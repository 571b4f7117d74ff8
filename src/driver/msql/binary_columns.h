#pragma once

#include <string>
#include <string_view>
#include <vector>

// The binary-columns file, lib/msql/msql_binarycolumns: lines of a table's name, one separator, "*" or a company
// number, ":" and its columns separated by ",". The columns named are single-byte text that the database keeps as
// bytes.

namespace tarv::driver {

/// The columns of the first line that begins with the table's name and fits the company; empty when none does.
std::vector<std::string> msql_binary_columns(std::string_view text, std::string_view table, int compnr);

/// "table.column" for every column of every line that holds for all companies, separated by blanks.
std::string msql_binary_columns_of_all_companies(std::string_view text);

/// The file's whole text; empty when there is none.
std::string msql_binary_columns_file();

}  // namespace tarv::driver
