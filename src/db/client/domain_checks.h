// Checks of values against their domains. They all pass while the resource domaincheck is 0.
#pragma once

#include "db/client/client.h"
#include "db/dictionary/table.h"

namespace tarv {

/// Logs all violations of the row in one message, with its primary key.
bool c_domain_check_row(const qpd_table& table, ConstRow row);

}  // namespace tarv
