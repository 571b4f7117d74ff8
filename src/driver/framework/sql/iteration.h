#pragma once

#include <optional>

#include "driver/framework/sql/sql_cursor.h"

// An iterative plan (see key_plans.h) is a cursor whose rows are followed by those of its children. A database layer
// calls these from its own cursor operations; for any other cursor they do nothing.

namespace tarv::driver {

enum class IterationMode {
    kContinue = 1,  // at the start of a fetch
    kAdvance = 2,   // when the cursor's own rows have ended
};

/// The step of a cursor that has children.
std::optional<int> qdb_step_with_children(dbs_sql_cursor& cursor, IterationMode mode);

/// The result of the fetch when a child takes it over; nothing when it is left to the cursor itself. Every fetch asks,
/// so a cursor without children is told without a call.
inline std::optional<int> qdb_iteration_step(dbs_sql_cursor& cursor, IterationMode mode) {
    if (!cursor.has(kPlanHasChildren)) return std::nullopt;
    return qdb_step_with_children(cursor, mode);
}

/// When the cursor is executed anew.
void qdb_reset_children(dbs_sql_cursor& cursor);

// Both try every child, and return 0 or -1.
int qdb_break_children(dbs_sql_cursor& cursor);
int qdb_close_children(dbs_sql_cursor& cursor);

}  // namespace tarv::driver
