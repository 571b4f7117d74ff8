#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Two files tune a driver for each table and index: the driver parameter file has the plan flags `idxopt`, and the
// storage parameter file the text that is added when the table or index is created. An older file that has both
// stands in for a missing one. Lines read `{products}tables:companies:kinds:...`, and the first that matches wins.
// Every lookup gives nothing after a reported failure.

namespace tarv::driver {

/// Bits of `idxopt`: how a range over a composite key may be searched.
enum IndexOption : int32_t { kIndexNested = 0200, kIndexIterative = 0400, kIndexFilter = 01000 };

/// In place of an index number: the table itself.
inline constexpr int kWholeTable = 0;

/// The `idxopt` of a table or one of its indexes; `fallback` when no line gives one.
std::optional<int32_t> qdb_read_driver_param(std::string_view table, int compnr, int index, int32_t fallback);

/// The table's value, followed by that of each index; an index inherits the table's.
std::optional<std::vector<int32_t>> qdb_table_params(std::string_view table, int compnr, std::span<const int> indexes);

/// Empty when no line matches.
std::optional<std::string> qdb_read_storage_params(std::string_view table, int compnr, int index);

/// The storage text of the first line that applies to any table.
std::optional<std::string> qdb_read_first_storage_entry();

/// Forgets the files' texts, which are otherwise read only once.
void qdb_free_parameter_files();

}  // namespace tarv::driver
