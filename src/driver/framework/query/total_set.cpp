/*
 * Gathers the rows of a block so that they can be grouped or sorted before the first is delivered.
 * `next` fills the set on its first call: rows of the top view go straight into `rows_`, or into
 * `groups_`, whose finished groups pass the HAVING and are then put into `rows_`. The column uses
 * are where the stages meet, as rows are copied from them and loaded back into them. The sets are
 * opened by `make`, and `reset` lets the next call gather anew.
 */
#include "driver/framework/query/total_set.h"

#include <algorithm>

#include "db/query/rds_grouping.h"
#include "db/query/rds_sorted.h"
#include "driver/framework/query/column_values.h"
#include "driver/framework/query/evaluation.h"
#include "driver/framework/query/table_view.h"

namespace tarv::driver {

using enum QpResult;

bool TotalSet::Rows::open(uint32_t flags, bool grouped, RdsKeys sort_keys) {
    std::vector<QueryOutput> outputs;
    for (const qps_column* use : uses) outputs.push_back({use->function, use->layout});
    set = rds_open_query_output(outputs, flags | kRdsStateBitmaps, grouped, std::move(sort_keys));
    if (!set) {
        qp_error("The rows are too long to be grouped or sorted");
        return false;
    }
    row.resize(set->row_size);
    return true;
}

// `sources` must be in the order of the set's columns. For `groups_` they differ from its `uses`:
// the value of x goes to where the sum of x is built.
void TotalSet::Rows::take(std::span<qps_column* const> sources) {
    for (size_t i = 0; i < sources.size(); ++i) qs_copy_value(*sources[i], set->columns[i], row);
}

void TotalSet::Rows::load(ConstRow from) const {
    for (size_t i = 0; i < set->columns.size(); ++i) qs_load_value(*uses.list()[i], set->columns[i], from);
}

TotalSet* TotalSet::make(qps_block& block) {
    auto* total = block.query.arena.make<TotalSet>(block);
    return total->open_rows() && (!block.driver_groups || total->open_groups()) ? total : nullptr;
}

bool TotalSet::open_rows() {
    // A use that occurs twice among the outputs gets one column, which is why the sort keys go by
    // `position_of` and not by the position in the outputs.
    for (qps_column* use : block_.outputs) rows_.uses.add(*use);
    if (!block_.driver_sorts) return rows_.open(kRdsPlain, false, {});
    RdsKeys keys;
    for (const auto& [position, descending] : block_.order_by) {
        // Keys count from 1 so that the sign can mark a descending column: the column at position
        // 0 gives 1 or -1.
        const auto number = static_cast<int16_t>(rows_.uses.position_of(*block_.outputs[position]) + 1);
        keys.push_back(descending ? static_cast<int16_t>(-number) : number);
    }
    return rows_.open(kRdsSorted, false, std::move(keys));
}

bool TotalSet::open_groups() {
    qp_arena& arena = block_.query.arena;
    qps_column& count = qs_table_use_column(arena, *block_.tables.front(), nullptr, QpFunction::kCount);
    groups_.uses = qs_group_uses(block_);
    // The count is kept even if the block does not ask for it, because `qp_rds_finish_avg` needs
    // it for the averages.
    groups_.uses.add(count);
    count_column_ = groups_.uses.position_of(count);
    for (qps_column* use : groups_.uses) {
        if (use->function == QpFunction::kAvgLong || use->function == QpFunction::kAvgDouble) {
            // One source is added for each use, in the same order, so the size at this point is
            // the index of the column.
            averages_.push_back(static_cast<uint16_t>(group_sources_.size()));
        }
        group_sources_.push_back(use->column ? &qs_table_use_column(arena, *use->table, use->column) : use);
    }
    return groups_.open(kRdsSorted, true, {});
}

QpResult TotalSet::next() {
    if (!filled_ && !fill()) return kError;
    const QpResult fetched = rds_fetch_next(*rows_.set);
    if (fetched == kYes) rows_.load(rds_current_row(*rows_.set));
    return fetched;
}

void TotalSet::reset() {
    filled_ = false;
    rds_clear_one(*rows_.set);
    // `groups_` is opened only when the driver groups.
    if (groups_.set) rds_clear_one(*groups_.set);
}

bool TotalSet::fill() {
    // Rows that keep their order need not be read beyond the limit.
    const int32_t enough = block_.driver_groups || block_.driver_sorts ? 0 : block_.row_limit;
    QpResult next;
    // This asks the view and not the block, so rows gathered here do not count towards
    // `rows_delivered`.
    while ((next = qp_eval_next(*block_.top)) == kYes) {
        if (!(block_.driver_groups ? qp_rds_insert_group() : keep_row())) return false;
        // Leaves `next` at kYes, which counts as filled. With a limit of 10 the view is not asked
        // for an eleventh row.
        if (enough != 0 && rows_.set->tot_entry == enough) break;
    }
    filled_ = next != kError && (!block_.driver_groups || keep_groups());
    rds_rewind(*rows_.set);
    return filled_;
}

bool TotalSet::keep_row() {
    rows_.take(rows_.uses.list());
    return block_.driver_sorts ? rds_insert_sorted(*rows_.set, rows_.row) : rds_put_row(*rows_.set, rows_.row);
}

bool TotalSet::qp_rds_insert_group() {
    groups_.take(group_sources_);
    return rds_insert_index(*groups_.set, groups_.row);
}

bool TotalSet::keep_groups() {
    qp_rds& groups = *groups_.set;
    if (groups.tot_entry == 0) return keep_empty_count();
    rds_rewind(groups);
    QpResult fetched;
    while ((fetched = rds_fetch_next(groups, groups_.row)) == kYes) {
        // The order is fixed: averages are completed in the row, the row is loaded into the uses,
        // and the HAVING and `keep_row` then read the uses.
        if (!qp_rds_finish_avg(groups, averages_, count_column_, groups_.row)) return false;
        groups_.load(groups_.row);
        const QpResult wanted = block_.having ? qp_eval_and_or(qs_eval_source(), *block_.having) : kYes;
        if (wanted == kError || (wanted == kYes && !keep_row())) return false;
    }
    return fetched == kNo;
}

/// As in the database, no rows have the count 0, and no other function.
bool TotalSet::keep_empty_count() {
    // A use with a column means another function than a count of rows: `count(*)` alone gives one
    // row with 0, `max(x)` gives none.
    if (!block_.group_columns.empty() || std::ranges::any_of(groups_.uses, &qps_column::column)) return true;
    qps_column& count = *groups_.uses.list()[count_column_];
    rds_put_long(count.layout, count.value, 0);
    count.state = ValueState::kLoaded;
    return keep_row();
}

ColumnUses qs_group_uses(const qps_block& block) {
    ColumnUses all;
    for (qps_column* use : block.group_columns) all.add(*use);
    for (qps_column* use : block.outputs) all.add(*use);
    all.add_chain(block.having);
    ColumnUses own;
    for (qps_column* use : all) {
        // Drops the columns of surrounding blocks, which do not change within this one, and those
        // of subqueries that the HAVING brought in.
        if (use->table->block == &block && !use->is_constant()) own.add(*use);
    }
    return own;
}

}  // namespace tarv::driver
