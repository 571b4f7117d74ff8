/*
 * Finds the common type of two operands that may each still admit several types, by scanning a
 * table of permitted pairs from top to bottom. The first fitting row sets the result, and later
 * fitting rows can only confirm it or make the comparison ambiguous.
 */
#include "sql/plan/conditions/comparison_types.h"

namespace tarv {

namespace {

struct ComparisonRow {
    uint32_t left;
    uint32_t right;
    uint32_t result;
};

// The order matters: the REAL rows precede the INTEGER row, so two sides that admit both types get
// REAL. With INTEGER first, the later REAL rows would count as a conflict.
constexpr ComparisonRow kComparisonRows[] = {
    {QUARL_REAL, QUARL_REAL, QUARL_REAL},
    {QUARL_REAL, QUARL_INTEGER, QUARL_REAL},
    {QUARL_INTEGER, QUARL_REAL, QUARL_REAL},
    {QUARL_INTEGER, QUARL_INTEGER, QUARL_INTEGER},
    {QUARL_DATE, QUARL_DATE, QUARL_DATE},
    {QUARL_TIMESTAMP, QUARL_TIMESTAMP, QUARL_TIMESTAMP},
    {QUARL_INTERVAL_DAYS, QUARL_INTERVAL_DAYS, QUARL_INTERVAL_DAYS},
    {QUARL_INTERVAL_SECONDS, QUARL_INTERVAL_SECONDS, QUARL_INTERVAL_SECONDS},
    {QUARL_STRING, QUARL_STRING, QUARL_STRING},
    {QUARL_RAW, QUARL_RAW, QUARL_RAW},
};

// Whether a later row with result `later` leaves the decided `result` as it is.
bool compatible(uint32_t result, uint32_t later) {
    // The test is one-sided: an INTEGER row after a REAL result is accepted, but a REAL row after
    // an INTEGER result is not.
    if (later == result) return true;
    if (result == QUARL_INTEGER) return (later & SQLVTTypeFlags::kDateTimes) != 0;
    if (result == QUARL_REAL) return later == QUARL_INTEGER || (later & SQLVTTypeFlags::kDateTimes) != 0;
    return false;
}

}  // namespace

std::optional<uint32_t> sql_comparison_type(SQLVTTypeFlags left, SQLVTTypeFlags right) {
    std::optional<uint32_t> result;
    for (const ComparisonRow& row : kComparisonRows) {
        if (!left.Contains(row.left) || !right.Contains(row.right)) continue;
        // Two sides that both admit DATE and TIMESTAMP fit two rows: DATE is decided first,
        // TIMESTAMP does not agree with it, and the answer is nothing.
        if (!result)
            result = row.result;
        else if (!compatible(*result, row.result))
            return std::nullopt;
    }
    return result;
}

}  // namespace tarv
