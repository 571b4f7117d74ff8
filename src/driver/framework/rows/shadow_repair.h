#pragma once

#include <cstdint>

#include "db/common/result.h"

namespace tarv::driver {

struct dbs_table;

/// The low half of a repair action's flags. The high half is the number of rows that one call may look at.
enum RepairMode : uint32_t {
    kRepairAddNewLanguages = 0x01,  // with kRepairApply: without looking whether their rows are there
    kRepairCompare = 0x04,
    kRepairApply = 0x08,  // otherwise it only reports
    kRepairContinue = 0x10,
};

/// Brings a group of the table's shadow rows in line with the data languages, and stops early when it has something to
/// report. The report travels as an error, so the result is a failure all the same: 600 when the client must call
/// again and 110 at the end of the table, and the detail text has the row count, the last uuid and a summary.
DbStatus do_act_repair_mlf(dbs_table& table, uint32_t flags);

/// Gives up a repair that is under way.
DbStatus end_mlf_repair(dbs_table& table);

}  // namespace tarv::driver
