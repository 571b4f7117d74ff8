#include "db/query/rds_grouping.h"

#include <algorithm>
#include <cstdio>

#include "db/query/rds_sorted.h"

namespace tarv {
namespace {

using enum RdsGroupFunction;

/// A reference counter counts in twos; its lowest bit says that it replaces the stored counter.
constexpr int32_t kRefcountStep = 2;
constexpr int32_t kRefcountResetBit = 1;

int32_t wrapping_sum(int32_t a, int64_t b) {
    return static_cast<int32_t>(a + b);
}

RefcountAction action_for(RdsGroupFunction function, RefcountActions actions) {
    return function == kRefcntDown ? actions.down : actions.up;
}

int32_t first_refcount(int64_t count, RefcountAction action) {
    switch (action) {
        case RefcountAction::kIncrement: return wrapping_sum(0, kRefcountStep * count);
        case RefcountAction::kDecrement: return wrapping_sum(0, -kRefcountStep * count);
        case RefcountAction::kReset: return wrapping_sum(kRefcountResetBit, kRefcountStep * count);
        default: return 0;
    }
}

int32_t next_refcount(int32_t stored, RefcountAction action) {
    switch (action) {
        case RefcountAction::kIncrement: return wrapping_sum(stored, kRefcountStep);
        case RefcountAction::kDecrement: return wrapping_sum(stored, -kRefcountStep);
        case RefcountAction::kReset: return kRefcountResetBit;
        default: return stored;
    }
}

bool accepts(const rds_column& column, RdsGroupFunction function) {
    if (column.type > RdsType::kPackedText) {
        qp_error("Illegal type in upd_group (%d)", static_cast<int>(column.type));
        return false;
    }
    if (function == kMin || function == kMax) return true;
    const QpCode kind = rds_value_kind(column.type);
    if (kind == QpCode::kString) {
        qp_log(0, "Illegal function for strings\n");
        return false;
    }
    const bool for_reals = function == kSumDouble || function == kAvgDouble;
    if (function <= kRefcntUp && for_reals == (kind == QpCode::kDouble)) return true;
    qp_error("Illegal function in upd_group (%d)", static_cast<int>(function));
    return false;
}

void copy_column(const rds_column& column, ConstRow from, Row to) {
    copy_bytes(column.bytes(from), column.bytes(to));
}

void fold_value(const rds_column& column, RdsGroupFunction function, ConstRow row, Row group, RefcountActions actions) {
    switch (function) {
        case kMin:
            if (rds_compare_values(column, row, group) < 0) copy_column(column, row, group);
            break;
        case kMax:
            if (rds_compare_values(column, row, group) > 0) copy_column(column, row, group);
            break;
        case kSumLong:
        case kAvgLong:
            rds_put_long(column, group, wrapping_sum(rds_get_long(column, group), rds_get_long(column, row)));
            break;
        case kSumDouble:
        case kAvgDouble:
            rds_put_double(column, group, rds_column_as_double(column, group) + rds_column_as_double(column, row));
            break;
        default: rds_put_long(column, group, next_refcount(rds_get_long(column, group), action_for(function, actions)));
    }
}

/// Folds a row into the group row that is in the set's row buffer, and leaves the columns with the group's states.
void upd_group(qp_rds& set, ConstRow row, RefcountActions actions) {
    const Row group = set.row_buffer;
    const ConstRow bitmap = group.subspan(set.row_size);
    for (const auto& [number, function] : set.group->functions) {
        rds_column& column = set.columns[number];
        const bool group_has_value = bitmap.empty() || rds_column_state(bitmap, number, set.columns.size()) == 0;
        if (function == kCount) {
            rds_put_long(column, group, wrapping_sum(rds_get_long(column, group), 1));
        } else if (function != kNone && column.state == RdsState::kValue && accepts(column, function)) {
            if (group_has_value) {
                fold_value(column, function, row, group, actions);
            } else {
                copy_column(column, row, group);
            }
        }
        if (group_has_value) column.state = RdsState::kValue;
    }
}

/// Makes the first row of a group in the set's row buffer.
void start_group(qp_rds& set, ConstRow row, RefcountActions actions) {
    const Row group = set.row_buffer;
    copy_bytes(row.first(set.row_size), group);
    for (const auto& [number, function] : set.group->functions) {
        rds_column& column = set.columns[number];
        if (function == kCount) {
            column.state = RdsState::kValue;
            rds_put_long(column, group, 1);
        } else if (function == kRefcntDown || function == kRefcntUp) {
            rds_put_long(column, group, first_refcount(rds_get_long(column, group), action_for(function, actions)));
        }
    }
}

RdsPosition find_group(qp_rds& set, ConstRow row) {
    if (!set.group->keys.empty()) return rds_binary_search(set, row, set.group->keys);
    if (set.tot_entry == 0) return {QpResult::kNo, 0};
    const bool read = set.storage.read(static_cast<size_t>(set.index[0]) * set.reduce_size, set.row_buffer);
    return {read ? QpResult::kYes : QpResult::kError, 0};
}

}  // namespace

bool rds_insert_index(qp_rds& set, ConstRow row, RefcountActions actions) {
    if (!set.group || !set.is_sorted()) {
        qp_illegal_condition("qp_rds");
        return false;
    }
    const auto [found, position] = find_group(set, row);
    if (found == QpResult::kError) return false;
    if (found == QpResult::kYes) {
        upd_group(set, row, actions);
    } else {
        start_group(set, row, actions);
    }
    return rds_insert_at(set, set.row_buffer, position, found == QpResult::kYes);
}

RdsGroupFunction rds_group_function_code(QpFunction function) {
    switch (function) {
        case QpFunction::kMin: return kMin;
        case QpFunction::kMax: return kMax;
        case QpFunction::kSumLong: return kSumLong;
        case QpFunction::kSumDouble: return kSumDouble;
        case QpFunction::kAvgLong: return kAvgLong;
        case QpFunction::kAvgDouble: return kAvgDouble;
        case QpFunction::kCount: return kCount;
        default: return kNone;
    }
}

RdsGroupFunction rds_group_function_of(const qp_rds& set, size_t column) {
    if (!set.group) {
        qp_illegal_condition("qp_rds");
        return kNone;
    }
    const auto function = std::ranges::find(set.group->functions, column, &rds_grouping::Function::column);
    return function == set.group->functions.end() ? kNone : function->code;
}

const char* rds_function_name(RdsGroupFunction function) {
    switch (function) {
        case kMin: return "MIN";
        case kMax: return "MAX";
        case kCount: return "COUNT";
        case kSumLong: return "SUM(long)";
        case kAvgLong: return "AVG(long)";
        case kSumDouble: return "SUM(dbl)";
        case kAvgDouble: return "AVG(dbl)";
        case kRefcntDown: return "REFCNTD";
        case kRefcntUp: return "REFCNTU";
        default: return "Unknown RDS function";
    }
}

bool qp_rds_finish_avg(const qp_rds& set, std::span<const uint16_t> averages, size_t count_column, Row row) {
    const int32_t count = rds_get_long(set.columns[count_column], row);
    if (count <= 0) return true;
    for (const uint16_t number : averages) {
        const rds_column& column = set.columns[number];
        switch (rds_value_kind(column.type)) {
            case QpCode::kLong: rds_put_long(column, row, rds_get_long(column, row) / count); break;
            case QpCode::kDouble: rds_put_double(column, row, rds_column_as_double(column, row) / count); break;
            default: std::fprintf(stderr, "Illegal type %d for AVG\n", static_cast<int>(column.type)); return false;
        }
    }
    return true;
}

}  // namespace tarv
