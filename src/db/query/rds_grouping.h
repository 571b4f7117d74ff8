// Grouping: a sorted result data set that folds each new row into the row of its group.
#pragma once

#include <cstdint>
#include <span>

#include "db/query/operators.h"
#include "db/query/rds.h"

namespace tarv {

/// What a row does to a reference counter.
enum class RefcountAction : uint8_t { kNone = 0, kIncrement = 1, kDecrement = 2, kReset = 3 };

struct RefcountActions {
    RefcountAction down = RefcountAction::kNone;
    RefcountAction up = RefcountAction::kNone;
};

/// Adds a row to a set that has a grouping record. A column without value adds nothing to its function.
[[nodiscard]] bool rds_insert_index(qp_rds& set, ConstRow row, RefcountActions actions = {});

RdsGroupFunction rds_group_function_code(QpFunction function);
RdsGroupFunction rds_group_function_of(const qp_rds& set, size_t column);
const char* rds_function_name(RdsGroupFunction function);

/// Turns the sums in the `averages` columns of a group row into averages. Columns count from 0.
[[nodiscard]] bool qp_rds_finish_avg(const qp_rds& set, std::span<const uint16_t> averages, size_t count_column,
                                     Row row);

}  // namespace tarv
