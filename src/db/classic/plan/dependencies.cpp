#include "db/classic/plan/dependencies.h"

#include <algorithm>

#include "db/classic/plan/condition_walk.h"

namespace tarv::classic {
namespace {

class DependencyFinder {
public:
    DependencyFinder(qp_matrix& matrix, qp_table& table) : matrix_(matrix), table_(table) {}

    void in_chain(const qp_node* chain, const qp_select& block) {
        for (const qp_node* node = chain; node; node = node->next) {
            for_each_condition(*node, [&](const qp_oper& condition) { in_condition(condition, block); });
        }
    }

private:
    void in_condition(const qp_oper& condition, const qp_select& block) {
        const bool first_is_ours = qp_operand_refers_table(condition.first);
        if (condition.op == QpCode::kCompnr) {
            in_operand(condition.second, first_is_ours ? Dependency::kCompnr : Dependency::kNone);
        } else if (is_reference_operator(condition.op)) {
            if (first_is_ours && !is_referred_by(condition)) in_operand(condition.second, Dependency::kReference);
        } else {
            const Dependency strength = &block == &table_.block ? Dependency::kComparison : Dependency::kNone;
            in_operand(condition.second, first_is_ours ? strength : Dependency::kNone);
            if (qp_operand_refers_table(condition.second)) in_operand(condition.first, strength);
        }
    }

    void in_operand(const qp_operand* operand, Dependency strength) {
        do_on_operand(operand, [&](const qp_operand& inner) {
            if (inner.type == QpCode::kSubquery) {
                in_subquery(inner, strength);
                return false;
            }
            if (inner.type == QpCode::kColumn) depend_on(inner.as<qp_colref>().table, strength);
            return true;
        });
    }

    void in_subquery(const qp_operand& operand, Dependency strength) {
        const auto& subquery = operand.as<qp_select>();
        const bool correlated = mentions_ours(&operand);
        for (qp_table* inner : tables_within(subquery)) {
            if (correlated) qp_add_dependency(matrix_, {inner, &table_, Dependency::kSubquery});
            depend_on(*inner, strength);
        }
        in_chain(subquery.where, subquery);
    }

    void depend_on(qp_table& other, Dependency strength) {
        if (strength != Dependency::kNone) qp_add_dependency(matrix_, {&table_, &other, strength});
    }

    /// REFERRED BY has put our table first already, and the opposite dependency would be a cycle.
    bool is_referred_by(const qp_oper& condition) const {
        return std::ranges::any_of(table_.block.query.dependencies, [&](const qp_depend& known) {
            const auto is_dependent = [&](const qp_table& table) { return &table == known.dependent; };
            return known.on == &table_ && mentions_table(condition.second, is_dependent);
        });
    }

    bool mentions_ours(const qp_operand* operand) const {
        return mentions_table(operand, [this](const qp_table& table) { return &table == &table_; });
    }

    /// An index can serve only an operand that is not computed.
    bool qp_operand_refers_table(const qp_operand* operand) const {
        return operand && operand->type != QpCode::kSubexpr && operand->type != QpCode::kSubquery &&
               mentions_ours(operand);
    }

    qp_matrix& matrix_;
    qp_table& table_;
};

}  // namespace

void qp_tree_dependencies(qp_matrix& matrix, const qp_node* conditions, qp_table& table) {
    if (qp_tracing(kQpTraceMatrix)) qp_log(0, "Dependencies for table '%s'.\n", table.name.c_str());
    const qp_select& block = table.block;
    if (block.hints && block.hints->ordered && &table != block.tables.back()) {
        qp_table* written_before = *(std::ranges::find(block.tables, &table) + 1);
        qp_add_dependency(matrix, {&table, written_before, Dependency::kFixedOrder});
    }
    DependencyFinder(matrix, table).in_chain(conditions, block);
}

}  // namespace tarv::classic
