/*
 * Settles which values travel into and out of the database views of a plan, and points the plan's
 * slots at the places where those values are read. For a view, `qp_view_inputs` must run first:
 * `qp_view_set_outputs` adds one row number to the outputs for each input record. It then opens
 * the view's sets and gives the delivered columns their slots. `qp_eval_outputs` builds on the
 * first view's finished outputs, and moves the slots of the select parts on to a result set when
 * the client has to gather the rows.
 */
#include "db/classic/plan/view_columns.h"

#include <algorithm>

#include "db/classic/eval/view_description.h"
#include "db/classic/plan/condition_walk.h"
#include "db/classic/sql_id.h"
#include "db/common/errors.h"
#include "db/query/conversion.h"

namespace tarv::classic {
namespace {

using enum QpCode;

/// Gives the place of the item.
template <class Item>
uint16_t add_once(std::vector<Item>& items, const std::type_identity_t<Item>& item) {
    // Items are only appended, so a place that was given out earlier stays right. A new item gets
    // the old size as its place.
    const auto place = static_cast<size_t>(std::ranges::find(items, item) - items.begin());
    if (place == items.size()) items.push_back(item);
    return static_cast<uint16_t>(place);
}

// A kCompnrTable operand names a table but stands for its `_compnr`, whose use is added to the
// table if it is new. Operands of other types than these two give null.
qp_colref* column_of(const qp_operand& operand) {
    if (operand.type == kCompnrTable) return &qp_compnr_column(operand.as<qp_table>());
    return operand.type == kColumn ? &operand.as<qp_colref>() : nullptr;
}

// A count passes too, with a null `column`.
bool delivers_column(const qp_selpart& part) {
    return part.resolved && part.kind == qp_selpart::Kind::kColumn;
}

// A `_compnr` that is not stored still comes from the driver when the table has a condition on it.
// Otherwise `constant_slot` supplies the execution's company.
bool comes_from_driver(const qp_colref& use) {
    return use.column->stored() || (use.is_compnr() && use.table.has(kTableCompnrSpec));
}

// A count drops its column, so all counts compare equal and share one output. With
// Aggregate::kNone the function is kNone, which makes the output equal to that of the plain
// column.
qp_output output_of(qp_colref* use, Aggregate aggregate) {
    if (aggregate == Aggregate::kCount) return {nullptr, QpFunction::kCount};
    return {use, qp_select_function_code(aggregate, use->column)};
}

qp_output output_of(const qp_selpart& part) {
    return output_of(part.column, part.aggregate);
}

rds_column layout_of(const qp_output& output) {
    return rds_column_for_output(output.function, output.column ? output.column->column : nullptr);
}

// `place` must count the set's columns in the order of the outputs they were opened for. Functions
// up to kMax hand on a value of the column itself and keep its type, so this relies on the order
// of the QpFunction values. The others have a computed type, and a count among them has no column
// to ask.
qp_slot slot_in(qp_rds& set, size_t place, const qp_output& output) {
    const rds_column& column = set.columns[place];
    const bool own_type = output.function <= QpFunction::kMax;
    const ColumnType computed = column.type == RdsType::kDouble ? QDM_DOUBLE : QDM_LONG;
    return {&column.state, column.bytes(rds_current_row(set)), own_type ? output.column->column->type : computed};
}

/// The value of a column that the database does not have: the execution's company, or the column's default.
qp_slot constant_slot(const SqlId& query, const qp_colref& use) {
    // The slot keeps a pointer to its state and outlives this call, so the two states must be
    // static.
    static constexpr RdsState kPresent = RdsState::kValue;
    static constexpr RdsState kAbsent = RdsState::kNull;
    const qpd_column& column = *use.column;
    if (column.combined()) return {&kAbsent, {}, column.type};
    return {&kPresent, use.is_compnr() ? ConstRow(query.compnr_bytes) : column.value(use.table.dd.default_row),
            column.type};
}

// There is one record for each source view. Its `rds_in` and `rds_out` stay 0 until all columns
// are known and the places can be counted.
void add_input(db_view& view, qp_colref& use) {
    db_view* const source = view.query.plan.view_of(use.table);
    auto record = std::ranges::find(view.inputs, source, &qp_input_record::source);
    if (record == view.inputs.end()) record = view.inputs.insert(record, {source, {}});
    add_once(record->columns, &use);
}

/// Calls `need` for each column of which the client or a later view must know the value.
void for_each_needed_column(const db_view& view, const std::function<void(qp_colref&)>& need) {
    // A placed condition is evaluated by a driver, so its columns need not be delivered for it.
    // The same column can be reported several times, and the callback has to cope with that.
    for (const qp_node& node : QpChain(view.query.conditions_of(view.block))) {
        if (view.query.plan.is_placed(node)) continue;
        do_on_node(node, [&](const qp_operand& operand) {
            if (qp_colref* use = column_of(operand)) need(*use);
            return true;
        });
    }
    for (const qp_selpart* part : view.block.parts) {
        if (delivers_column(*part) && part->column) need(*part->column);
    }
    // The client computes these aggregates from the column's values. For a count it needs only the
    // rows.
    for (const qp_table* table : view.block.tables) {
        for (const qp_aggr* entry : table->aggregates) {
            if (entry->kind != Aggregate::kCount) need(entry->column);
        }
    }
}

// A view that groups or tests existence delivers finished select parts. Any other delivers plain
// columns, and a column that its driver cannot supply gets a constant slot at once and takes no
// room in the rows.
void choose_outputs(db_view& view) {
    QueryPlan& plan = view.query.plan;
    if (view.takes_grouping || view.tests_existence) {
        for (const qp_selpart* part : view.block.parts) {
            if (delivers_column(*part)) add_once(view.outputs, output_of(*part));
        }
    } else {
        for_each_needed_column(view, [&](qp_colref& use) {
            if (plan.view_of(use.table) != &view) return;
            if (comes_from_driver(use)) {
                add_once(view.outputs, {&use});
            } else {
                plan.set_slot(use, constant_slot(view.query, use));
            }
        });
    }
    // A count alone asks for no column, yet the view must deliver something for each row. This has
    // to come before the row numbers, which would make the list look filled.
    if (view.outputs.empty()) view.outputs.push_back({&qp_count_column(*view.tables.front())});
    // These outputs all compare equal, so `add_once` would merge them, but each record needs its
    // own. With three columns and two records, `rds_out` becomes 3 and 4.
    for (qp_input_record& record : view.inputs) {
        record.rds_out = static_cast<uint16_t>(view.outputs.size());
        view.outputs.push_back({nullptr, QpFunction::kRowNumber});
    }
}

bool fail_for_row_size() {
    qp_set_errno(E_QDM_ILLEGAL_STATE);
    qp_error("The rows of the query are longer than %zu bytes", kRdsMaxRowSize);
    return false;
}

/// Where the views deliver a part. For a grouping that the client does, that is the value which it aggregates.
qp_slot source_of(const qp_selpart& part, const db_view& first_view) {
    if (!first_view.takes_grouping && !first_view.tests_existence) {
        return part.column ? first_view.query.plan.slot_of(*part.column) : qp_slot();
    }
    // The place is there because `choose_outputs` listed each part of the block that delivers a
    // column.
    const uint16_t place = *qp_output_index(first_view, part);
    return slot_in(*first_view.sets.outputs, place, first_view.outputs[place]);
}

// Equal outputs share one column of the result, and the first source is kept. When the client
// groups, it counts the rows itself and a count has no source; otherwise the view's own count is
// read.
uint16_t gather(eval_view& plan, const qp_output& output, const qp_slot& source) {
    const auto known = std::ranges::find(plan.outputs, output, &qp_eval_output::output);
    if (known != plan.outputs.end()) return static_cast<uint16_t>(known - plan.outputs.begin());
    plan.outputs.push_back({output, output.function == QpFunction::kCount && plan.groups ? qp_slot() : source});
    return static_cast<uint16_t>(plan.outputs.size() - 1);
}

// The slots are read as sources first, and redirected to the result only after it is open. In the
// other order, an ORDER BY item that is also selected would take the result's row as its own
// source.
bool open_result(SqlId& query, eval_view& plan) {
    const qp_select& block = plan.block;
    const QueryPlan& whole = query.plan;
    std::vector<std::pair<const qp_selpart*, uint16_t>> part_readers;
    std::vector<std::pair<const qp_aggr*, uint16_t>> aggregate_readers;
    for (const qp_selpart* part : block.parts) {
        if (delivers_column(*part))
            part_readers.emplace_back(part, gather(plan, output_of(*part), whole.slot_of(*part)));
    }
    for (const qp_table* table : block.tables) {
        for (const qp_aggr* entry : table->aggregates) {
            if (!plan.groups) break;
            aggregate_readers.emplace_back(
                entry, gather(plan, output_of(&entry->column, entry->kind), whole.slot_of(entry->column)));
        }
    }
    RdsKeys keys;
    // Keys number the columns from 1, because the sign tells the direction and 0 has none: place 2
    // descending gives -3. The column is gathered even when the client does not sort.
    for (const qpc_order_entry& item : block.order_by) {
        const int number = gather(plan, output_of(*item.part), whole.slot_of(*item.part)) + 1;
        if (plan.sorts) keys.push_back(static_cast<int16_t>(item.descending ? -number : number));
    }

    std::vector<QueryOutput> columns;
    for (const auto& [output, source] : plan.outputs) columns.push_back({output.function, layout_of(output)});
    const uint32_t flags = plan.sorts || plan.groups ? kRdsSorted | kRdsStateBitmaps : kRdsPacked;
    plan.result = query.plan.pool.adopt(rds_open_query_output(columns, flags, plan.groups, std::move(keys)));
    if (!plan.result) return fail_for_row_size();
    plan.row.resize(plan.result->row_size);
    for (const auto& [part, place] : part_readers) {
        query.plan.set_slot(*part, slot_in(*plan.result, place, plan.outputs[place].output));
    }
    for (const auto& [entry, place] : aggregate_readers) {
        query.plan.set_slot(*entry, slot_in(*plan.result, place, plan.outputs[place].output));
    }
    return true;
}

/// Members are kept as the constants of a set are: as 4-byte integers, as doubles, or as texts.
std::unique_ptr<qp_rds> open_member_set(const qp_selpart& part) {
    if (is_integer_type(part.type)) return rds_open({kRdsLongColumn}, kRdsSorted);
    if (is_real_type(part.type)) return rds_open({kRdsDoubleColumn}, kRdsSorted);
    const RdsType type = part.type == QDM_RAW ? RdsType::kRaw : RdsType::kText;
    // Only this case needs the part's column, for the size. A part without one must have an
    // integer or real type.
    return rds_open_single(type, part.column->column->element_size(), kRdsSorted);
}

}  // namespace

void qp_view_inputs(db_view& view) {
    const QueryPlan& plan = view.query.plan;
    const OperandVisitor collect = [&](const qp_operand& operand) {
        if (operand.type == kHostvar) add_once(view.hostvars, &operand.as<qpc_hostvar>());
        // A column of the view's own tables is at hand for the driver; one of another view must be
        // sent.
        if (qp_colref* use = column_of(operand); use && plan.view_of(use->table) != &view) add_input(view, *use);
        // A subquery with a plan of its own is sent as a result, so its operands are not
        // collected. One without is walked like the rest.
        if (operand.type != kSubquery || !plan.view_of(operand.as<qp_select>())) return true;
        add_once(view.subqueries, &operand.as<qp_select>());
        return false;
    };
    for (const qp_node* node : view.conditions) do_on_node(*node, collect);
    for (const qpc_set_entry& entry : view.block.set_list) do_on_operand(entry.value, collect);
    if (view.takes_grouping) do_on_conditions(view.block.having, collect);

    // Each record takes one place for its row number and one for each column. Records of two
    // columns and one column start at 0 and 3.
    for (size_t position = 0; qp_input_record & record : view.inputs) {
        record.rds_in = static_cast<uint16_t>(position);
        position += 1 + record.columns.size();
    }
}

bool qp_view_set_outputs(db_view& view) {
    choose_outputs(view);
    std::optional<ViewSets> sets = rds_open_view_sets(qp_dbv_describe_rows(view));
    if (!sets) return fail_for_row_size();
    view.sets = std::move(*sets);
    // Slots point into the sets, which therefore are moved into the view first. Aggregates are
    // found through `qp_output_index` instead, and row numbers through `rds_out`.
    for (size_t place = 0; place < view.outputs.size(); ++place) {
        const qp_output& output = view.outputs[place];
        if (output.function == QpFunction::kNone) {
            view.query.plan.set_slot(*output.column, slot_in(*view.sets.outputs, place, output));
        }
    }
    return true;
}

// The function must match as well as the column. In a view that delivers plain rows, SUM of a
// delivered column is not found.
std::optional<uint16_t> qp_output_index(const db_view& view, const qp_selpart& part) {
    const auto output = std::ranges::find(view.outputs, output_of(part));
    return output == view.outputs.end() ? std::nullopt
                                        : std::optional(static_cast<uint16_t>(output - view.outputs.begin()));
}

bool qp_eval_outputs(SqlId& query, eval_view& plan, const db_view& first_view) {
    qp_select& block = plan.block;
    // The client only has to see whether a row arrives, so no part needs a slot.
    if (plan.use == kExists && !first_view.tests_existence) return true;
    for (qp_selpart* part : block.parts) {
        if (delivers_column(*part)) query.plan.set_slot(*part, source_of(*part, first_view));
    }
    if (plan.use == kIn) {
        plan.members = query.plan.pool.adopt(open_member_set(*block.parts.front()));
        if (!plan.members) return fail_for_row_size();
    }
    // The driver of a query's only view prepares the set itself.
    const bool prepares = block.has(kSelectPrepared) && (query.plan.views.size() > 1 || first_view.restricted);
    // `open_result` takes the slots set above as its sources, so it comes last.
    return !(plan.sorts || plan.groups || prepares) || open_result(query, plan);
}

}  // namespace tarv::classic
