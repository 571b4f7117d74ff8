/*
 * Grades how well a block's conditions find the rows of one table, from the bottom up: operands
 * give a class, a condition combines two of them, and a chain combines its members. Columns of the
 * table itself are graded by index, and those of tables already ordered count as constants, so the
 * result depends on which tables have kTableOrdered at the time of the call. Each chain and
 * finally the table keep their class as a cost.
 */
#include "db/classic/plan/search_class.h"

#include <algorithm>

#include "db/query/diagnostics.h"

namespace tarv::classic {
namespace {

using enum QpCode;

void qp_colref_search_mode(qp_colref& use) {
    use.search = qpd_index_column_list(use.table.dd, qpd_flatten_column(*use.column));
    if (!qp_tracing(kQpTraceDetails)) return;
    qp_log(0, "Srch mode for %s: index %d mode %d eq %zu\n", use.column->name.c_str(),
           use.search->index ? use.search->index->nr : 0, use.search->mode, use.search->equal_parts);
}

SearchClass qp_colref_cost(qp_colref& use) {
    // The index lookup is kept in the column use, so grading the table again after another one is
    // ordered does not repeat it.
    if (!use.search) qp_colref_search_mode(use);
    switch (use.search->mode) {
        case IndexMatch::kUnique: return kSearchUniqueKey;
        case IndexMatch::kDuplicates: return kSearchDuplicateKey;
        case IndexMatch::kNone: return kSearchScan;
        default: return kSearchPartialKey;
    }
}

/// What is left of a class when no key can be used.
SearchClass without_key(SearchClass found) {
    // Any key class is raised to a scan, while kSearchNotYet stays because it is higher. So 3
    // becomes 6, but 8 remains 8 and 0 remains 0.
    return found == kSearchIndependent ? found : std::max(found, kSearchScan);
}

/// A key is of use only when it is compared with something that does not depend on the table.
SearchClass compared(SearchClass first, SearchClass second) {
    // A unique key (3) against a constant (0) stays 3. The same key against another column of the
    // table, say 5, gives 6, and against a table not ordered yet (8) it gives 8.
    const SearchClass worse = std::max(first, second);
    return std::min(first, second) == kSearchIndependent ? worse : without_key(worse);
}

class Classifier {
public:
    Classifier(const qp_table& table, const qp_select& block) : table_(table), block_(block) {}

    SearchClass of_chain(qp_node* chain) const {
        if (!chain) return kSearchIndependent;
        const bool conjunction = chain->connective == QpConnective::kAnd;
        SearchClass result = conjunction ? kSearchNotYet : kSearchIndependent;
        for (const qp_node& node : QpChain(chain)) {
            const SearchClass member = node.is_leaf() ? of_condition(*node.oper) : of_chain(node.chain);
            if (member == kSearchIndependent) continue;
            // In an AND the best member is enough to find the rows, so classes 3 and 8 give 3. In
            // an OR each branch must be searched, so classes 3 and 4 are both raised and give 6.
            result = conjunction ? std::min(result, member) : std::max(result, without_key(member));
        }
        chain->cost = result;
        return result;
    }

private:
    SearchClass of_condition(const qp_oper& condition) const {
        const SearchClass first = of_operand(condition.first);
        const SearchClass second = of_operand(condition.second);
        if (condition.op == kCompnr) return second == kSearchNotYet ? second : kSearchIndependent;
        if (is_reference_operator(condition.op)) {
            // Any usable key, classes 1 to 5, becomes kSearchReference before the comparison. A
            // partial key (5) that refers to an independent value thus ends as 2.
            const bool on_key = first != kSearchIndependent && first < kSearchScan;
            return compared(on_key ? kSearchReference : first, second);
        }
        const bool uses_keys = (is_comparison(condition.op) && condition.op != kNotEqual) || condition.op == kBetween ||
                               condition.op == kInRange;
        return uses_keys ? compared(first, second) : without_key(std::max(first, second));
    }

    SearchClass of_operand(const qp_operand* operand) const {
        switch (operand ? operand->type : kNone) {
            case kColumn:
            case kCombinedColumn: return of_column(operand->as<qp_colref>());
            case kRefTable: return kSearchReference;
            case kCompnrTable: return operand->referent == &table_ ? kSearchCompany : kSearchIndependent;
            case kCompnrOper: return of_operand(operand->as<qpc_compnr_spec>().value);
            case kSubexpr: return of_operands(operand->subexpr->operands);
            // The cap turns kSearchNotYet into a scan: parts that give 8 together count as 6.
            case kCombined: return std::min(of_operands(operand->parts), kSearchScan);
            case kSubquery: {
                const auto& subquery = operand->as<qp_select>();
                // The conditions inside are graded for the same table but with the subquery as the
                // walked block, so a column of the table in there counts as a scan and not as a
                // key.
                return Classifier(table_, subquery).of_chain(subquery.where);
            }
            default: return kSearchIndependent;
        }
    }

    SearchClass of_operands(std::span<qp_operand* const> operands) const {
        SearchClass worst = kSearchIndependent;
        for (const qp_operand* operand : operands) worst = std::max(worst, of_operand(operand));
        return without_key(worst);
    }

    SearchClass of_column(qp_colref& use) const {
        const bool ours = &use.table == &table_;
        // The index counts only where the table's own block is being walked. A table that has its
        // step supplies values like a constant, and any other table must still be waited for.
        if (ours && &table_.block == &block_) return qp_colref_cost(use);
        if (use.table.has(kTableOrdered)) return kSearchIndependent;
        return ours ? kSearchScan : kSearchNotYet;
    }

    const qp_table& table_;
    const qp_select& block_;  // that is being walked
};

}  // namespace

SearchClass qc_search_class(qp_node* conditions, qp_table& table) {
    const SearchClass result = Classifier(table, table.block).of_chain(conditions);
    table.cost = result;
    return result;
}

}  // namespace tarv::classic
