/*
 * Rates conditions by how a given table could be read with them, from kCostKnown, which needs no
 * further table, up to kCostLater, which waits for a later statement, and decides whether the
 * database or the driver evaluates them. qs_classify_chain() works upwards from operands through
 * leaves to nested chains and sorts each chain by cost. Both questions meet in comparison_cost(),
 * where a condition that the database cannot evaluate gains nothing from an index. Costs depend on
 * the flags kTablePlaced and kTableInSet, so they hold only until the plan changes these.
 * qs_hand_to_database() then turns known operands into variables.
 */
#include "driver/framework/query/costs.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/framework/dictionary/index_match.h"
#include "driver/framework/driver_ops.h"
#include "driver/framework/query/companies.h"

namespace tarv::driver {
namespace {

using enum QpCode;

// Declared ahead because subqueries nest: a chain leads to its leaves, a leaf to its subqueries,
// and a subquery to its own chains.
bool chain_in_subquery(const qp_node* chain);

/// The rows of a table that is read company by company, or checked one by one, have to pass the driver.
bool table_in_subquery(const qps_table* table) {
    return !table->has(kTableByCompany) && !table->permission &&
           std::ranges::all_of(table->references, [table](const qp_oper* reference) {
               // Null when the operand does not belong to one table; such a reference keeps the
               // subquery out of the database too.
               const qps_table* referencing = qs_operand_table(reference->second);
               return referencing && referencing->block == table->block;
           });
}

// All parts must qualify, as the subquery goes to the database whole or not at all. Outputs and
// group columns must be the block's own, while its conditions may use outer columns.
bool subquery_in_database(const qps_block& block) {
    const auto is_own = [&](const qps_column* use) {
        return use->table->block == &block && (use->is_constant() || qs_database_computes(*use));
    };
    // The item of EXISTS is a column, which a grouping would have to list.
    if (block.outputs.front()->is_constant() && !block.group_columns.empty()) return false;
    return !block.names_companies && std::ranges::all_of(block.tables, table_in_subquery) &&
           std::ranges::all_of(block.outputs, is_own) && std::ranges::all_of(block.group_columns, is_own) &&
           chain_in_subquery(block.where) && chain_in_subquery(block.having);
}

// Whether the value is settled before the statement of the table being rated runs. The company of
// a table that is not read company by company is settled even before the table is placed, and that
// includes pruned tables.
bool is_known(const qps_column* use) {
    return use->table->has(kTablePlaced) || (use->is_company() && !use->table->has(kTableByCompany));
}

/// A subquery that the driver can evaluate before the statement runs, and whose result it can bind.
bool is_bindable(const qps_block& block) {
    // A subquery without outer columns qualifies as well. EXISTS does not, as it has no value that
    // a variable could take.
    return block.result != BlockResult::kExistence && std::ranges::all_of(ColumnUses::outer_columns(block), is_known);
}

// Restricts only kAlike and kNotAlike and holds for every other operator. Their pattern must be a
// variable or an expression made of variables alone: a literal text as pattern leaves the
// condition to the driver.
bool has_variable_pattern(const qp_oper& condition) {
    if (condition.op != kAlike && condition.op != kNotAlike) return true;
    if (condition.second->type != kSubexpr) return condition.second->type == kBindVar;
    return std::ranges::all_of(condition.second->subexpr->operands,
                               [](const qp_operand* part) { return !part || part->type == kBindVar; });
}

// Company conditions are the driver's own work. For the rest, the operands are searched first for
// something that the database cannot take, and only then is the layer asked about the operator.
bool leaf_in_database(const qp_oper& condition, bool within_subquery) {
    if (condition.op == kCompnr || condition.op == kCompnrCheck || !has_variable_pattern(condition)) return false;
    bool possible = true;
    const OperandVisitor check = [&](const qp_operand& operand) {
        if (operand.type == kServerSubquery) {
            const auto& block = operand.as<qps_block>();
            // Binding is open only to a condition of the statement itself; inside a subquery, a
            // nested one must run in the database.
            possible = possible && (subquery_in_database(block) || (!within_subquery && is_bindable(block)));
        } else if (operand.type == kServerHaving) {
            possible = possible && qs_database_computes(operand.as<qps_column>());
        }
        // The walk does not enter a subquery, which has just been judged whole, nor the source of
        // a variable, which is evaluated outside the statement.
        return operand.type != kServerSubquery && operand.type != kBindVar;
    };
    do_on_operand(condition.first, check);
    do_on_operand(condition.second, check);
    if (!possible) return false;

    const OperatorSupport support =
        dbs_layer().supports_operator(to_int(condition.op), condition.first, condition.second);
    // Only kInDatabase counts as yes. A kNever for kRefClearUnref gets a second try, but not
    // inside a subquery, whose rows the driver does not see.
    if (support != OperatorSupport::kNever || condition.op != kRefClearUnref || within_subquery) {
        return support == OperatorSupport::kInDatabase;
    }
    // The database joins; the driver then tells the two kinds of missing row apart.
    return dbs_layer().supports_operator(to_int(kRefSetUnref), condition.first, condition.second) ==
           OperatorSupport::kInDatabase;
}

// The connective does not matter: one member that the driver must evaluate keeps the whole chain
// with the driver.
bool node_in_database(const qp_node& node, bool within_subquery) {
    if (node.is_leaf()) return leaf_in_database(*node.oper, within_subquery);
    for (const qp_node& member : QpChain(node.chain)) {
        if (!node_in_database(member, within_subquery)) return false;
    }
    return true;
}

// An empty chain, as for a block without WHERE or HAVING, passes.
bool chain_in_subquery(const qp_node* chain) {
    for (; chain; chain = chain->next) {
        if (!node_in_database(*chain, true)) return false;
    }
    return true;
}

/// The index match of a use, or of a list of uses, is looked up once for the query.
CostClass qps_cost_of_column(const qps_table& table, const void* columns_of, ColumnList columns) {
    // The key is an address, so a use or list must stay where it is while the query lives, and
    // must be asked about with the same table. The callers see to the latter by passing only
    // columns of `table`.
    auto [match, added] = table.block->query.index_matches.try_emplace(columns_of);
    if (added) match->second = dbs_dd_match_index(*table.dd, columns).match_class;
    switch (match->second) {
        case IndexMatchClass::kUniqueKey: return kCostUniqueKey;
        case IndexMatchClass::kWholeKey: return kCostWholeKey;
        case IndexMatchClass::kNone: return kCostScan;
        default: return kCostLeadingKey;
    }
}

// The order of the tests matters: a known value costs nothing whatever table it is from. Past that
// test, a column of another table is either in the same statement, where it counts like a unique
// key, or has to wait.
CostClass use_cost(const qps_column& use, const qps_table& table) {
    if (is_known(&use)) return kCostKnown;
    if (use.is_company()) return use.table == &table ? kCostCompany : kCostLater;
    if (use.table == &table) return qps_cost_of_column(table, &use, {&use.column, 1});
    return use.table->has(kTableInSet) ? kCostUniqueKey : kCostLater;
}

/// Any part that needs a table of a later statement makes the whole need it; otherwise any part that needs a table
/// of this statement makes a scan.
CostClass parts_cost(std::span<qp_operand* const> parts, const qps_table& table) {
    // Taking the maximum relies on kCostLater ranking above the other classes. A column that alone
    // would rate kCostUniqueKey makes an expression with a constant kCostScan.
    CostClass cost = kCostKnown;
    for (const qp_operand* part : parts) cost = std::max(cost, qs_operand_cost(part, table));
    return cost == kCostKnown || cost == kCostLater ? cost : kCostScan;
}

/// The columns of one table count as the table's key; values, or columns of several tables, as an expression.
CostClass list_cost(const qp_operand& list, const qps_table& table) {
    const qps_table* owner = qs_operand_table(&list);
    if (!owner) return parts_cost(list.parts, table);
    // All the columns are from one other table, so the first stands for the list.
    if (owner != &table) return qs_operand_cost(list.parts.front(), table);
    std::vector<const dbs_column*> columns;
    for (const qp_operand* part : list.parts) {
        if (part->type != kServerColumn) {
            qp_log(0, "Unexpected type %d in qps_cost_of_column\n", to_int(part->type));
            return kCostKnown;
        }
        columns.push_back(part->as<qps_column>().column);
    }
    return qps_cost_of_column(table, &list, columns);
}

/// A plan's own operands are made after the conditions have their costs.
CostClass unexpected_operand(const qp_operand& operand) {
    constexpr int kCostQuestion = 1;
    qp_log(0, "Unexpected type %d in do_on_operand in %s, fmode %d\n", to_int(operand.type), "Server", kCostQuestion);
    qp_illegal_condition("do_on_operand");
    dbs_internal_error(Condition::kUnexpected, {int64_t{to_int(operand.type)}});
    return kCostKnown;
}

// A known value keeps its cost, so that it does not hide what the other operand needs.
CostClass without_index(CostClass cost) {
    return cost == kCostKnown ? cost : std::max(cost, kCostScan);
}

// The outer columns decide first: if one needs a later table, so does the subquery. A subquery for
// the database is a scan even without outer columns. One that the driver evaluates is known if its
// outer columns are, and otherwise has to wait for each fetched row.
CostClass subquery_cost(const qps_block& block, const qps_table& table) {
    CostClass outer = kCostKnown;
    for (const qps_column* use : ColumnUses::outer_columns(block)) outer = std::max(outer, use_cost(*use, table));
    if (outer == kCostLater) return outer;
    if (subquery_in_database(block)) return kCostScan;
    return outer == kCostKnown ? outer : kCostAfterFetch;
}

// Operators that are left out, among them kNotEqual and the pattern operators, rate as a scan at
// best once a table is involved.
bool can_use_index(QpCode op) {
    return (is_comparison(op) && op != kNotEqual) || is_reference_operator(op) || op == kBetween || op == kInRange ||
           op == kCompnr || op == kCompnrCheck;
}

// The key's cost counts only when the other side is known. Thus key = 5 with a unique key gives
// kCostUniqueKey, while key = other, with `other` from a table of the same statement, gives
// kCostScan.
CostClass comparison_cost(const qp_oper& condition, const qps_table& table) {
    CostClass first = qs_operand_cost(condition.first, table);
    CostClass second = qs_operand_cost(condition.second, table);
    // Without an index, not even the company number narrows the rows.
    if (!can_use_index(condition.op)) {
        first = without_index(first);
        second = without_index(second);
    }
    // A reference that could use an index gets a class of its own; one that is known, or no better
    // than a scan, keeps its cost.
    if (is_reference_operator(condition.op) && first != kCostKnown && first < kCostScan) first = kCostReference;
    const CostClass highest = std::max(first, second);
    if (highest <= kCostCompany || highest >= kCostAfterFetch) return highest;
    // The driver can test the condition only on rows already fetched, so an index on its column
    // does not help to find them.
    if (!qs_database_evaluates(condition)) return kCostAfterFetch;
    // With one side known, the maximum is the cost of the other side.
    return first == kCostKnown || second == kCostKnown ? std::max(first, second) : kCostScan;
}

/// The members are sorted by their costs.
uint8_t chain_cost(const Conditions& members) {
    const uint8_t highest = members.back()->cost;
    if (members.front()->connective != QpConnective::kAnd) {
        // An alternative that needs no table lets rows through that no index finds.
        const bool mixed = members.front()->cost == kCostKnown && highest >= kCostCompany && highest <= kCostLeadingKey;
        return mixed ? uint8_t{kCostScan} : highest;
    }
    if (highest <= kCostCompany || highest >= kCostAfterFetch) return highest;
    return (*std::ranges::find_if(members, [](const qp_node* member) { return member->cost > kCostCompany; }))->cost;
}

void classify(qp_node& node, const qps_table& table) {
    if (node.is_leaf()) {
        node.cost = comparison_cost(*node.oper, table);
        return;
    }
    Conditions members;
    for (qp_node& member : QpChain(node.chain)) members.push_back(&member);
    qs_classify_chain(members, table);
    node.cost = chain_cost(members);

    qp_arena& arena = table.block->query.arena;
    // Read before the chain is linked anew in sorted order, and then written to each member again,
    // so that it does not depend on what qs_chain_of() leaves there.
    const QpConnective connective = node.chain->connective;
    node.chain = qs_chain_of(arena, members);
    for (qp_node& member : QpChain(node.chain)) member.connective = connective;
}

}  // namespace

// A missing operand counts as known. A variable costs what its source costs, so one that the
// client fills is known.
CostClass qs_operand_cost(const qp_operand* operand, const qps_table& table) {
    switch (operand ? operand->type : kNone) {
        case kServerColumn: return use_cost(operand->as<qps_column>(), table);
        case kServerCompnrTable: return use_cost(*operand->as<qps_table>().company, table);
        case kBindVar: return qs_operand_cost(operand->as<qps_bind_var>().source, table);
        case kServerColumnList:
        case kServerCombined: return list_cost(*operand, table);
        case kSubexpr: return parts_cost(operand->subexpr->operands, table);
        case kCompnrOper: {
            // The dearest specification counts, unchanged, unlike in parts_cost(). A generator
            // thus waits for the tables that its specifications read, and one without
            // specifications is known.
            CostClass cost = kCostKnown;
            for (const qp_operand* part : operand->as<qps_compnr_spec>().specifications) {
                cost = std::max(cost, qs_operand_cost(part, table));
            }
            return cost;
        }
        case kServerSubquery: return subquery_cost(operand->as<qps_block>(), table);
        case kFillCheck: return &operand->as<qps_table>() == &table ? kCostReference : kCostKnown;
        case kNone:
        case kString:
        case kLong:
        case kDouble:
        case kSet:
        case kNull:
        case kEnum:
        case kFixSet:
        case kServerHaving:  // tested on the groups, once every table is read
        case kPermissionData:
        case kPermissionCheck: return kCostKnown;
        default: return unexpected_operand(*operand);
    }
}

// Sorts by cost, leaves before nested chains of the same cost, and leaves of equal cost keep their
// order. From chain B, leaf A, chain C, all of one cost, the sort makes A, B, C and the reversal
// A, C, B.
void qs_classify_chain(Conditions& conditions, const qps_table& table) {
    for (qp_node* condition : conditions) classify(*condition, table);
    std::ranges::stable_sort(conditions, {},
                             [](const qp_node* node) { return std::pair(node->cost, !node->is_leaf()); });
    // Each nested chain goes after those of its cost that were written after it.
    for (auto run = conditions.begin(); run != conditions.end();) {
        const auto same = [&](const qp_node* node) { return !node->is_leaf() && node->cost == (*run)->cost; };
        // A leaf is a run of its own, so reversing leaves it in place. A run of chains includes at
        // least its first node, so the loop moves on.
        const auto end = (*run)->is_leaf() ? run + 1 : std::find_if_not(run, conditions.end(), same);
        std::reverse(run, end);
        run = end;
    }
}

// Judged as part of the statement itself, so a subquery that the driver can evaluate beforehand
// and bind does not stand in the way.
bool qs_database_evaluates(const qp_node& condition) {
    return node_in_database(condition, false);
}

bool qs_database_evaluates(const qp_oper& condition) {
    return leaf_in_database(condition, false);
}

// On true, the condition is ready for the statement: known columns, and subqueries that do not run
// in the database, have become variables. False from the last test leaves these replacements in
// place, so it does not mean that the condition is untouched.
bool qs_hand_to_database(qp_arena& arena, qp_node& condition) {
    if (!qs_database_evaluates(condition)) return false;
    bool changed = false;
    do_on_node(condition, [&](qp_operand& operand) {
        const bool is_subquery = operand.type == kServerSubquery;
        if (is_subquery ? !subquery_in_database(operand.as<qps_block>())
                        : operand.type == kServerColumn && is_known(&operand.as<qps_column>())) {
            // Read before the operand is turned into a variable, after which it no longer refers
            // to the block.
            const bool is_set = is_subquery && operand.as<qps_block>().result == BlockResult::kSet;
            qs_make_bind_operand(arena, operand);
            operand.as<qps_bind_var>().is_set = is_set;
            changed = true;
        } else if (operand.type == kServerColumnList && qs_operand_table(&operand)->has(kTablePlaced)) {
            // The columns of a placed table are values by now, so the list must no longer pass for
            // a key of that table.
            operand.type = kServerCombined;
        }
        // Stops the walk at a variable, so that the source of one just made is not replaced in
        // turn.
        return operand.type != kBindVar;
    });
    // The layer marks variables while it looks at them.
    return !changed || qs_database_evaluates(condition);
}

// Without a column only a count can be computed. Arrays are left to the driver, and so are
// aggregates over a kColMlf column.
bool qs_database_computes(const qps_column& use) {
    if (!use.column) return use.function == QpFunction::kCount;
    return is_single_value(*use.column) && !(use.is_aggregate() && use.column->has(kColMlf));
}

}  // namespace tarv::driver
