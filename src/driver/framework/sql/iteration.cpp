/*
 * Continues a cursor's rows with those of its later steps, so that a caller sees one sequence.
 * `current_step` on the parent remembers the position between fetches: 1 is the parent's own
 * statement, and higher numbers are children, which are opened when first needed. Each child is
 * executed and read to its end before the next one. Resetting, breaking or closing brings the
 * position back to 1.
 */
#include "driver/framework/sql/iteration.h"

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/sql/cursor_calls.h"

namespace tarv::driver {
namespace {

// Step 1 is the parent itself, so step 2 is element 0 of `later_steps`.
constexpr int32_t kFirstChildStep = 2;

/// Only the current step has a result to fetch from.
void qdb_clear_other_children(dbs_sql_cursor& parent, const dbs_sql_cursor& current) {
    parent.executed = false;
    for (IterationStep& step : parent.later_steps) {
        if (step.cursor && step.cursor.get() != &current) step.cursor->executed = false;
    }
}

// Skipping and deadline are handed down at each fetch, as they may have changed on the parent
// since the last one. After any failed fetch, end of rows included, the child counts as not
// executed and would run anew when next used; dbs_errno tells the caller which case it was.
int fetch_from(IterationStep& step, dbs_sql_cursor& parent) {
    if (!step.cursor) step.cursor = dbs_sql_open_cursor(step.request);
    if (!step.cursor) return -1;
    dbs_sql_cursor& child = *step.cursor;
    child.skipping = parent.skipping;
    child.deadline = parent.deadline;
    if (!child.executed) {
        if (dbs_sql_exec_cursor(child) < 0) return -1;
        qdb_clear_other_children(parent, child);
    }
    if (dbs_sql_fetch_cursor(child) == 0) return 0;
    child.executed = false;
    return -1;
}

int qdb_do_child_iteration(dbs_sql_cursor& parent) {
    const auto steps = static_cast<int32_t>(parent.later_steps.size()) + 1;
    dbs_log_trace("\nqdb_do_child_iteration parent cursor %p curr %d of %d ", static_cast<void*>(&parent),
                  parent.current_step, steps);
    for (; parent.current_step <= steps; ++parent.current_step) {
        IterationStep& step = parent.later_steps[parent.current_step - kFirstChildStep];
        dbs_log_trace("\nIteration cursor %p, step %d ", static_cast<void*>(step.cursor.get()), parent.current_step);
        // Clears the end-of-file code that an exhausted earlier step may have left.
        if (fetch_from(step, parent) == 0) return dbs_errno = 0;
        // Only the end of rows moves on to the next step; any other error stops here with
        // `current_step` unchanged.
        if (dbs_errno != E_QDM_END_OF_FILE) return -1;
    }
    return dbs_fail(E_QDM_END_OF_FILE);
}

}  // namespace

// At step 1, kContinue returns nothing and the cursor fetches its own rows, while kAdvance moves
// to step 2 and fetches from the first child at once. Using kAdvance before the current rows have
// ended would drop the remainder.
std::optional<int> qdb_step_with_children(dbs_sql_cursor& cursor, IterationMode mode) {
    dbs_log_trace("\nIteration parent %p current step %d, mode %d.", static_cast<void*>(&cursor), cursor.current_step,
                  static_cast<int>(mode));
    if (mode == IterationMode::kAdvance) ++cursor.current_step;
    if (cursor.current_step < kFirstChildStep) return std::nullopt;
    return qdb_do_child_iteration(cursor);
}

// The child cursors stay open; clearing `executed` makes fetch_from execute them again.
void qdb_reset_children(dbs_sql_cursor& cursor) {
    cursor.current_step = 1;
    for (IterationStep& step : cursor.later_steps) {
        if (step.cursor) step.cursor->executed = false;
    }
}

int qdb_break_children(dbs_sql_cursor& cursor) {
    Outcome outcome;
    for (IterationStep& step : cursor.later_steps) {
        if (step.cursor) outcome.note(dbs_sql_break_cursor(*step.cursor));
    }
    cursor.current_step = 1;
    return outcome.result();
}

// Unlike qdb_break_children, this also passes on the empty pointers of steps that were never
// opened.
int qdb_close_children(dbs_sql_cursor& cursor) {
    if (!cursor.has(kPlanHasChildren)) return 0;
    dbs_log_trace("\nClosing iter cursors : %zu : ", cursor.later_steps.size());
    Outcome outcome;
    for (IterationStep& step : cursor.later_steps) {
        dbs_log_trace("%p ", static_cast<void*>(step.cursor.get()));
        outcome.note(dbs_sql_close_cursor(step.cursor));
    }
    cursor.current_step = 1;
    return outcome.result();
}

}  // namespace tarv::driver
