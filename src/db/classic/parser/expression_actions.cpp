// The parse actions for expressions.

#include <algorithm>

#include "db/classic/parser/clause_checks.h"
#include "db/classic/parser/name_resolution.h"
#include "db/classic/parser/parse_actions.h"
#include "db/classic/parser/type_checks.h"
#include "db/dictionary/enumerations.h"

namespace tarv::classic {
namespace {

/// A row of operators nests without filling the parser's stack, and every walk of the tree is recursive.
constexpr size_t kMaxExpressionDepth = 500;

/// The class of an operation on operands of these classes.
QpType operation_type(QpCode op, QpType left, QpType right) {
    // An unknown class goes with any other, so just two known and different classes clash. The
    // clash does not end the check: for a numeric operation on a string and a number, the test of
    // the left side below reports a second error.
    if (left != right && left != QpType::kUnknown && right != QpType::kUnknown) {
        qp_error("Type incompatibility: %s and %s", qp_value_kind_name(left), qp_value_kind_name(right));
    }
    const bool numeric = is_arithmetic(op);
    const QpType needed = numeric ? QpType::kNumber : QpType::kString;
    // The left class stands for the result: number with unknown gives number, unknown with number
    // stays unknown.
    if (left == needed || left == QpType::kUnknown) return left;
    report_wrong_type(numeric ? "numeric operation" : "string operation", static_cast<int>(left), needed);
    return QpType::kIllegal;
}

}  // namespace

// Columns are tried first, in this block and then outward, so a column hides an enumerator of the
// same name. Outside WHERE the use is wrapped as an aggregate entry of kind kNone, so that plain
// columns and real aggregates both reach the tree as kHaving operands.
qp_operand* ParseActions::column(const std::string& name) {
    if (qp_colref* use = qc_find_column(*block_, name, ColumnSearch::kOutward)) {
        check_not_blob(*use);
        if (clause_ == Clause::kWhere) return qc_column_operand(*use);
        return qp_new_operand(pool_, QpCode::kHaving, qpc_aggr_get(*use, Aggregate::kNone));
    }
    int32_t number = 0;
    if (const qpd_domain* domain = qpd_find_domain(name, &number)) {
        qp_operand* enumerator = qp_new_operand(pool_, QpCode::kEnum, *pool_.make<qp_enum>(*domain));
        enumerator->value = qp_value::of(number);
        return enumerator;
    }
    qp_error("Unknown column '%s'", name.c_str());
    return no_operand();
}

// A table of the current block wins over a column of the same name. Tables of enclosing blocks are
// not considered here, though their columns are.
qp_operand* ParseActions::table_or_column(const std::string& name) {
    qp_table* table = qc_find_table(*block_, name);
    return table ? qp_new_operand(pool_, QpCode::kRefTable, *table) : column(name);
}

qp_operand* ParseActions::aggregate(Aggregate kind, const std::string& column_name) {
    qp_aggr* entry = qpc_having_aggregate(*block_, kind, column_name);
    if (!entry) return no_operand();
    qp_operand* operand = qp_new_operand(pool_, QpCode::kHaving, *entry);
    return qpc_check_operand(*operand) ? operand : no_operand();
}

qp_operand* ParseActions::host_variable(const std::string& marked_name) {
    // The first character is the marker and is cut off, so the marked name must not be empty.
    const std::string_view name = std::string_view(marked_name).substr(1);
    qp_where_used_add(name, SqlHostName::Use::kGives);
    auto& variables = query_.hostvars;
    auto variable = std::ranges::find(variables, name, &qpc_hostvar::name);
    // One qpc_hostvar serves all uses of a name. New ones go to the front: after the uses a, b, a
    // the list is b, a.
    if (variable == variables.end()) {
        variable = variables.insert(variables.begin(), pool_.make<qpc_hostvar>());
        (*variable)->name = name;
    }
    return qp_new_operand(pool_, QpCode::kHostvar, **variable);
}

// The caller's pointer is filled on the first use, so all mentions in a query share one variable
// and see one value, which is 0 until another is assigned.
qp_operand* ParseActions::pseudo_variable(qpc_hostvar*& variable) {
    if (!variable) {
        variable = pool_.make<qpc_hostvar>();
        variable->expected = QpType::kNumber;
        variable->value.assign(qp_value::of(0));
    }
    return qp_new_operand(pool_, QpCode::kHostvar, *variable);
}

qp_operand* ParseActions::end_value_set(qp_operand* list) {
    return qc_combined_index_operand(list);
}

qp_operand* ParseActions::make_sub_expr(qp_operand* left, qp_operand* right, QpCode op) {
    const QpType type = operation_type(op, qc_type_class(*left), qc_type_class(*right));
    return limit_depth(qp_new_subexpr(pool_, op, {left, right}, type));
}

qp_operand* ParseActions::indexing(qp_operand* base, qp_operand* index, qp_operand* second_index, qp_operand* length) {
    qp_operand* operand = qp_new_subexpr(pool_, QpCode::kIndexing, {base, index, second_index, length}, QpType::kNone);
    // The type is worked out from the finished node, which is why the node is first made with
    // kNone.
    operand->subexpr->type = qc_indexing_type(*operand->subexpr);
    return limit_depth(operand);
}

qp_operand* ParseActions::limit_depth(qp_operand* expression) {
    size_t depth = 1;
    // Operands are built before the expression that holds them, so their depths are already in the
    // map and no recursion is needed. In a + b + c, a + b gets 1 and the whole gets 2. A
    // subexpression that had not passed through here would count as 0.
    for (const qp_operand* operand : expression->subexpr->operands) {
        if (operand && operand->subexpr) depth = std::max(depth, expression_depths_[operand->subexpr] + 1);
    }
    expression_depths_[expression->subexpr] = depth;
    if (depth <= kMaxExpressionDepth) return expression;
    qp_error("Expression has more than %zu levels", kMaxExpressionDepth);
    // The typeless operand takes the place of the whole expression, so the tree stays within the
    // limit while the parse goes on.
    return no_operand();
}

}  // namespace tarv::classic
