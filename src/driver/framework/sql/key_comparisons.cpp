/*
 * Writes comparisons of a key of several columns with as many values, in the sense of their sort
 * order: the first column that differs decides. qdb_gen_key_comparison has a plan chosen and then
 * writes one of four forms, of which the iterative one spreads the condition over several
 * statements. All of them are built from qdb_gen_basic_comparison, which writes one column,
 * operator and value. A failure returns through the callers, several of which add their own line
 * to the pending message.
 */
#include "driver/framework/sql/key_comparisons.h"

#include <ranges>

#include "driver/common/errors.h"
#include "driver/framework/layer_status.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using enum QpCode;

// Indexed by distance from kEqual, so it accepts only the six comparison operators, in the enum's
// order.
const char* comparison_text(QpCode op) {
    constexpr const char* kTexts[] = {"=", "<>", ">", ">=", "<", "<="};
    return kTexts[to_int(op) - to_int(kEqual)];
}

bool is_lower_bound(QpCode op) {
    return op == kGreater || op == kGreaterEqual;
}

// Keeps the direction and drops equality: both > and >= give >. Any operator that is not a lower
// bound is taken as an upper one, so this and inclusive() are meant for ordering operators.
QpCode strict(QpCode op) {
    return is_lower_bound(op) ? kGreater : kLess;
}

QpCode inclusive(QpCode op) {
    return is_lower_bound(op) ? kGreaterEqual : kLessEqual;
}

DbStatus compare(qdb_gen_context& context, KeyPairs pairs, size_t index, QpCode op) {
    return qdb_gen_basic_comparison(context, *pairs.columns[index], op, *pairs.values[index]);
}

/// Writes `before` and then the comparison.
DbStatus compare_after(qdb_gen_context& context, std::string_view before, KeyPairs pairs, size_t index, QpCode op) {
    return compare(context << before, pairs, index, op);
}

/// Adds what failed to the pending message.
DbStatus failure(DbStatus status, const std::string& text) {
    dbs_mesg_printf("\nError in %s.", text.c_str());
    return status;
}

// For (a, b, c) >= (1, 2, 3) this writes `a > 1 OR a = 1 AND (b > 2 OR b = 2 AND (c >= 3))`. Only
// the last column uses the operator as given, since equality of the whole key is settled there.
// The text has an OR at its top level, so the caller must put parentheses around it.
DbStatus write_nested(qdb_gen_context& context, KeyPairs pairs, QpCode op) {
    const size_t last = pairs.size() - 1;
    for (size_t i = 0; i < last; ++i) {
        if (DbStatus status = compare_after(context, "", pairs, i, strict(op)); !status) {
            return failure(status, formatted("nested expr operator%s '%s'", "1", comparison_text(strict(op))));
        }
        if (DbStatus status = compare_after(context, " OR ", pairs, i, kEqual); !status) {
            return failure(status, formatted("nested expr operator%s '%s'", "2", "="));
        }
        context << " AND (";
    }
    if (DbStatus status = compare_after(context, "", pairs, last, op); !status) {
        return failure(status, formatted("last nested expr (operator %d)", to_int(op)));
    }
    context << std::string(last, ')');
    return {};
}

// For (a, b) > (1, 2) this writes `a >= 1 AND NOT(a = 1 AND (b <= 2))`. The plain condition on the
// first column stands outside any OR, and the NOT removes the rows that tie on it but fail on the
// remaining columns, hence the negated operator.
DbStatus write_filter(qdb_gen_context& context, KeyPairs pairs, QpCode op) {
    if (pairs.size() == 1) {
        const DbStatus status = compare_after(context, "", pairs, 0, op);
        return status ? status : failure(status, formatted("single filter expr (operator %d)", to_int(op)));
    }
    DbStatus status = compare_after(context, "", pairs, 0, inclusive(op));
    if (status) status = compare_after(context, " AND NOT(", pairs, 0, kEqual);
    if (status) status = write_nested(context << " AND (", pairs.from(1), qp_negated_operator(op));
    if (!status) return failure(status, formatted("filter expr (operator %d)", to_int(op)));
    context << "))";
    return {};
}

// For (a, b, c) >= (1, 2, 3) this writes `a >= 1 AND (a > 1 OR (b >= 2 AND (b > 2 OR (c >= 3))))`.
// Each column after the first opens two parentheses, here four in all, which are closed together.
DbStatus write_key_start(qdb_gen_context& context, KeyPairs pairs, QpCode op) {
    if (DbStatus status = compare_after(context, "", pairs, 0, pairs.size() == 1 ? op : inclusive(op)); !status) {
        return failure(status, formatted("initial keystart expr (operator %d)", to_int(op)));
    }
    for (size_t i = 1; i < pairs.size(); ++i) {
        if (DbStatus status = compare_after(context, " AND (", pairs, i - 1, strict(op)); !status) {
            return failure(status, formatted("keystart expr operator%s '%s'", "1", comparison_text(strict(op))));
        }
        if (DbStatus status = compare_after(context, " OR (", pairs, i, inclusive(op)); !status) {
            return failure(status, formatted("keystart expr operator%s '%s'", "2", comparison_text(inclusive(op))));
        }
    }
    context << std::string(2 * (pairs.size() - 1), ')');
    // With several columns even the last comparison is inclusive, so the key equal to the values
    // would pass. A strict operator therefore needs the added condition that some column differs;
    // a single column was already written with its own operator.
    if (pairs.size() == 1 || op != strict(op)) return {};
    const DbStatus result = qdb_gen_not_equal(context << " AND (", pairs);
    context << ")";
    return result;
}

// For (a, b, c) >= (1, 2, 3), step 1 is `a = 1 AND b = 2 AND c >= 3`, step 2 is `a = 1 AND b > 2`
// and step 3 is `a > 1`. Equality is admitted in step 1 alone, so no row comes twice. The step
// count stored in the context tells the opener of the cursor how many statements are needed.
DbStatus write_iteration_step(qdb_gen_context& context, KeyPairs pairs, QpCode op) {
    Iteration& iteration = context.iteration;
    iteration.steps = static_cast<int32_t>(pairs.size());
    // A step beyond the number of columns would make the subtraction below negative and `last` a
    // huge unsigned number.
    if (iteration.step > iteration.steps) {
        return dbs_status(dbs_internal_error(Condition::kUnexpected, {"iter"}));
    }
    const size_t last = iteration.steps - iteration.step;
    for (size_t i = 0; i <= last; ++i) {
        const QpCode applied = i < last ? kEqual : iteration.step == 1 ? op : strict(op);
        if (DbStatus status = compare_after(context, i == 0 ? "" : " AND ", pairs, i, applied); !status) {
            return failure(status, formatted("iterative expr (op %d), expr #%zu", to_int(op), i + 1));
        }
    }
    return {};
}

DbStatus write_plan(qdb_gen_context& context, KeyPlan plan, KeyPairs pairs, QpCode op) {
    switch (plan) {
        case KeyPlan::kNested: return write_nested(context, pairs, op);
        case KeyPlan::kFilter: return write_filter(context, pairs, op);
        case KeyPlan::kKeyStart: return write_key_start(context, pairs, op);
        case KeyPlan::kIterative: return write_iteration_step(context, pairs, op);
        default: return dbs_status(dbs_internal_error(Condition::kUnexpected, {"filter"}));
    }
}

}  // namespace

DbStatus qdb_gen_basic_comparison(qdb_gen_context& context, qp_operand& left, QpCode op, qp_operand& right) {
    const char* text = comparison_text(op);
    if (DbStatus status = write_operand(context, left); !status) {
        return failure(status, formatted("basic expr operand%d, operator '%s'", 1, text));
    }
    context << " " << text << " ";
    const DbStatus status = write_operand(context, right);
    return status ? status : failure(status, formatted("basic expr operand%d, operator '%s'", 2, text));
}

// Adds no parentheses of its own, so a caller that joins with OR has to enclose the result where
// it meets an AND.
DbStatus qdb_gen_pairwise(qdb_gen_context& context, KeyPairs pairs, QpCode op, std::string_view connective) {
    const DbStatus result = write_separated(context, std::views::iota(size_t{0}, pairs.size()), connective,
                                            [&](size_t index) { return compare(context, pairs, index, op); });
    if (result) return result;
    const char* text = comparison_text(op);
    return failure(result, formatted("'%s'-expression operator '%s'", op == kNotEqual ? "not equal" : text, text));
}

// Two keys differ as soon as one column does, hence OR: `( a <> 1 OR b <> 2 )`. A single
// comparison needs no parentheses.
DbStatus qdb_gen_not_equal(qdb_gen_context& context, KeyPairs pairs) {
    const bool several = pairs.size() > 1;
    const DbStatus result = qdb_gen_pairwise(context << (several ? " ( " : ""), pairs, kNotEqual, " OR ");
    context << (several ? " ) " : "");
    return result;
}

DbStatus qdb_gen_key_comparison(qdb_gen_context& context, const qp_oper& condition, KeyPairs pairs, QpCode op,
                                size_t equal_columns) {
    // The writers compute the last index as size minus one, which would wrap around for an empty
    // key.
    if (pairs.size() == 0) {
        return dbs_status(dbs_internal_error(Condition::kUnexpected, {int64_t{to_int(condition.op)}}));
    }
    const KeyPlan plan =
        qdb_choose_plan(condition, is_lower_bound(op), context.order, context.iteration, equal_columns);
    // The outer parentheses keep an OR inside the chosen form from joining with conditions around
    // it.
    const DbStatus result = write_plan(context << "(", plan, pairs, op);
    context << ")";
    return result;
}

}  // namespace tarv::driver
