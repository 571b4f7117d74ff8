// What the database drivers demand of a table's dictionary before they store the table. The compiler checks it, and
// the client names the broken rule when a driver refuses a dictionary.
#pragma once

#include <optional>
#include <string>

#include "db/dictionary/table.h"

namespace tarv {

/// The fewest database columns that a driver of this system allows one table (the DB2 layer's limit).
inline constexpr int32_t kDriverColumnLimit = 500;

/// The first rule that the table breaks, in the order in which a driver meets them; nothing when it keeps them all.
/// Only rules that hold for every driver are checked, and the column count only where no splitting or compression
/// of the columns could bring it within kDriverColumnLimit.
std::optional<std::string> qpd_driver_rule_broken(const qpd_table& table);

}  // namespace tarv
