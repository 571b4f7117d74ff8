// The steps of qdmreconfig for one table in one company. Each leaves its outcome in the message and `qdm_errno`, and
// answers 0 when done and -1 when it failed.
#pragma once

#include <string_view>

#include "db/client/client.h"

namespace tarv {

/// Whether and how the table must be reconfigured; `check_result` gets 0 (not required), 1 (in place), 2 (with
/// export) or 3 (with export and import).
int reconfig_check_table(std::string_view table, Compnr compnr, bool ignore_domains, int& check_result);
/// Reconfigures the table: in place where the driver can, else through a dump; `resume` loads the dump that an
/// earlier run left.
int reconfig_table(std::string_view table, Compnr compnr, bool ignore_domains, bool resume);
/// Rebuilds the table from a dump of its own rows.
int reconfig_reorganize_table(std::string_view table, Compnr compnr, bool ignore_domains, bool resume);

}  // namespace tarv
