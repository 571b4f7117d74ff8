// Checks of values against their domains. They all pass while the resource domaincheck is 0.
#pragma once

#include "db/dictionary/table.h"

namespace tarv {

/// Logs all violations of the row in one message, with its primary key.
bool c_domain_check_row(const qpd_table& table, ConstRow row);
/// The same for one column, and without the key.
bool c_mlv_check(const qpd_column& column, ConstRow row);

/// Null when there is none. Logs nothing.
const qpd_column* c_first_domain_violation(const qpd_table& table, ConstRow row);

}  // namespace tarv
