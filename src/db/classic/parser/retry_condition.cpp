/*
 * Builds the condition with which an ordered select can go on from a saved row. Each ORDER BY item
 * adds an alternative in which the earlier columns equal their saved values and its own column
 * lies beyond its value. The operands for the saved values are kept in the block's retry
 * description next to the condition.
 */
#include "db/classic/parser/retry_condition.h"

#include <algorithm>

#include "db/classic/dump.h"
#include "db/classic/parser/name_resolution.h"
#include "db/classic/query.h"
#include "db/query/conversion.h"

namespace tarv::classic {
namespace {

/// The operand that holds the saved value of an ORDER BY column. Items on the same column share it.
qp_operand* retry_value(qp_arena& pool, qp_retry& retry, qp_selpart& part) {
    // Sharing is decided by the column use, not by the name. The new constant gets only its kind
    // here, no value.
    for (const qp_retry::Column& column : retry.columns) {
        if (column.part->column == part.column) return column.value;
    }
    qp_value value;
    value.kind = qdmtype_to_qpctype(part.type);
    return retry.columns.emplace_back(qp_retry::Column{&part, qp_new_constant(pool, value)}).value;
}

QpCode beyond(bool descending, bool or_equal) {
    if (descending) return or_equal ? QpCode::kLessEqual : QpCode::kLess;
    return or_equal ? QpCode::kGreaterEqual : QpCode::kGreater;
}

}  // namespace

// ORDER BY must have at least one item, since the chain is read after the loop without a null
// test. GROUP BY is refused before anything in the block changes.
void qc_generate_retry_cond(qp_select& block, bool inclusive) {
    if (block.has(kSelectGrouped)) return qp_error("Generating RetryPoint Condition not yet implemented for GROUP BY");
    qp_arena& pool = block.query.pool;
    qp_retry& retry = block.retry.emplace();
    block.flags |= kSelectRetry;
    if (inclusive) block.flags |= kSelectRetryInclusive;

    std::vector<qp_operand*> earlier_columns;
    std::vector<qp_operand*> earlier_values;
    qp_node* alternatives = nullptr;
    for (const qpc_order_entry& item : block.order_by) {
        qp_operand* column = qc_column_operand(*item.part->column);
        qp_operand* value = retry_value(pool, retry, *item.part);
        // Only the last item may include equality. With saved values (5, 7), "a >= 5" would let
        // the earlier row (5, 3) through again.
        const bool or_equal = inclusive && &item == &block.order_by.back();
        qp_node* alternative = qp_new_leaf(pool, {column, value, beyond(item.descending, or_equal)});
        if (alternatives) {
            qp_node* same_so_far =
                qp_new_leaf(pool, {qc_combined_index_operand(qp_new_combined(pool, QpCode::kCombined, earlier_columns)),
                                   qp_new_combined(pool, QpCode::kCombined, earlier_values), QpCode::kEqual});
            alternative = qc_connect(pool, alternative, same_so_far, QpConnective::kAnd);
            alternative = qc_connect(pool, alternative, alternatives, QpConnective::kOr);
        }
        alternatives = alternative;
        earlier_columns.push_back(column);
        earlier_values.push_back(value);
    }
    // The link to WHERE overwrites the node's next pointer, so a chain of several nodes is first
    // wrapped into one; otherwise its remaining alternatives would be lost.
    retry.condition = alternatives->next ? qp_wrap_node(pool, alternatives) : alternatives;
    // The block's own WHERE stays unchanged, and its nodes are shared with the retry condition.
    retry.condition->next = block.where;
    if (!qp_tracing(kQpTraceDetails)) return;
    qp_log(0, "After Generate...\n1. Original part\n");
    qp_dump_oper_chain(block.where, 1);
    qp_log(0, "2. Generated part\n");
    qp_dump_oper_chain(retry.condition, 1);
}

}  // namespace tarv::classic
