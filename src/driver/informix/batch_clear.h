#pragma once

#include <functional>
#include <string>

#include "driver/framework/server/table.h"

// A table cleared in rounds, each committed on its own, so that no transaction holds all of its rows.

namespace tarv::driver {

/// What the table code does for it: lock the table exclusively, and clear what is left at once.
struct BatchClearSteps {
    std::function<int(dbs_table&)> lock;
    std::function<int(dbs_table&)> clear;
};

/// Deletes the rows up to the 1000th in the order of the first index, commits, and goes on; the last rows go with
/// the plain clear. 0, or -1 with `dbs_errno` set after a log message.
int inf_clear_table_in_batches(dbs_table& table, const BatchClearSteps& steps);

/// "delete from T where" the first index's keys come up to given ones in key order, each given as the keys before it
/// and itself in turn.
std::string inf_delete_up_to_text(const dbs_dd& dd, const dbs_index& index);

}  // namespace tarv::driver
