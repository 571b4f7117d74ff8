/*
 * Works out from the kCompnr conditions of a query which company a table is read in, and switches
 * the table to it. Conditions are first noted with their table. Those that are one integer
 * variable are then pruned from the WHERE clauses and applied by qs_set_table_compnrs(); the
 * others stay as generators that qp_eval_compnr_spec() steps through, one company a call. The
 * table flags carry the outcome from step to step: pruning swaps kTableByCompany for
 * kTableCompanyPruned, so noting and restricting must come before it. Tables with neither flag
 * follow the company of the query in qs_find_query_dd().
 */
#include "driver/framework/query/companies.h"

#include <algorithm>

#include "db/query/value_set.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/query/costs.h"
#include "driver/framework/query/evaluation.h"

namespace tarv::driver {
namespace {

using enum QpResult;

// The first operand of a company condition refers to the table itself, so test for kCompnr or
// kCompnrCheck before calling this.
qps_table& table_of(const qp_oper& condition) {
    return condition.first->as<qps_table>();
}

qps_compnr_spec& spec_of(const qp_oper& condition) {
    return condition.second->as<qps_compnr_spec>();
}

/// The variable that the client fills with the companies, when that is all that the specification is.
const qps_bind_var* plain_variable(const qps_compnr_spec& spec) {
    if (spec.specifications.size() != 1 || spec.specifications.front()->type != QpCode::kBindVar) return nullptr;
    const auto& variable = spec.specifications.front()->as<qps_bind_var>();
    return variable.source ? nullptr : &variable;
}

// Without specifications the generator goes through the allowed companies, as evaluate() reads an
// empty list that way.
qp_node* new_generator(qp_arena& arena, qps_table& table, std::vector<qp_operand*> specifications) {
    auto& spec = *arena.make<qps_compnr_spec>();
    spec.specifications = std::move(specifications);
    qp_node* leaf = qp_new_leaf(arena, {qs_column_operand(arena, *table.company),
                                        qp_new_operand(arena, QpCode::kCompnrOper, spec), QpCode::kCompnr});
    // Set by hand, so that the leaf has its place in the cost order even when no classification
    // follows.
    leaf->cost = kCostCompany;
    return leaf;
}

// Only the table with number 1 is restricted, and only when the query has a list; every other
// table may be read in any company.
bool qp_compnr_allowed(const qps_table& table, int32_t company) {
    const auto& allowed = table.block->query.allowed_compnrs;
    if (table.number != 1 || !allowed) return true;
    const bool found = std::ranges::find(*allowed, company) != allowed->end();
    if (qp_tracing(kQpTraceDetails)) {
        qp_log(0, found ? "AllowedCompnr %d for %s\n" : "NonAllowedCompnr %d for %s\n", company, table.name.c_str());
    }
    return found;
}

// A number outside 0 to kMaxCompnr gives null without a lookup. The company that the table is
// already in needs no lookup either.
dbs_dd* dd_in_company(const qps_table& table, int32_t company) {
    if (table.dd->log_compnr == company) return table.dd;
    return company >= 0 && company <= kMaxCompnr ? dbs_dd_get(table.name, company) : nullptr;
}

// On failure the table stays in the company it was in, and a query error has been raised.
bool qp_table_set_compnr(qps_table& table, int32_t company) {
    dbs_dd* dd = dd_in_company(table, company);
    if (dd) {
        qs_table_set_dd(table, *dd);
    } else {
        qp_error("No dd for '%s%03d' found.", table.name.c_str(), company);
    }
    return dd != nullptr;
}

/// A company that is named twice is read once.
void add_company(std::vector<int32_t>& companies, int32_t company) {
    if (std::ranges::find(companies, company) == companies.end()) companies.push_back(company);
}

// Adds the first column of each row. A set of texts is refused here, although a single text is
// parsed as a list in add_companies().
bool add_set(std::vector<int32_t>& companies, qp_rds& set) {
    if (rds_value_kind(set.columns.front().type) == QpCode::kString) {
        qp_error("Expected SetOfLONG for compnr\n");
        return false;
    }
    // The set may have been read before, so the loop must start from its first row.
    rds_rewind(set);
    QpResult fetched;
    while ((fetched = rds_fetch_next(set)) == kYes) {
        add_company(companies, rds_get_long(set.columns.front(), rds_current_row(set)));
    }
    // The loop ends at the last row or at a failed fetch, and only the first of these is success.
    return fetched == kNo;
}

// A number adds one company, a set or a text adds all that it lists, and NULL adds none without
// being an error. Any other kind is a query error.
bool add_companies(std::vector<int32_t>& companies, const qp_operand& specification) {
    qp_value value;
    if (!qs_operand_value(specification, value)) return false;
    if (value.kind == QpCode::kSet) return add_set(companies, *value.set);
    if (value.is_number()) add_company(companies, get_bs4_value(value));
    if (value.is_number() || value.is_null()) return true;
    if (value.kind != QpCode::kString) {
        qp_illegal_condition("qp_eval_compnr_spec");
        return false;
    }
    const auto listed = qp_parse_compnr_spec(value.text);
    if (!listed) return false;
    for (const int32_t company : *listed) add_company(companies, company);
    return true;
}

// Fills the list for a new pass and puts `next` back to its start. `running` is left to
// qp_eval_compnr_spec(), which sets it only after success. An empty list is no error: the pass
// then ends at once.
bool evaluate(qps_compnr_spec& spec, const qps_table& table) {
    spec.companies.clear();
    spec.next = 0;
    if (spec.specifications.empty()) {
        const auto& allowed = table.block->query.allowed_compnrs;
        if (!allowed) {
            qp_illegal_condition("qp_eval_compnr_spec");
            return false;
        }
        for (const Compnr company : *allowed) add_company(spec.companies, company);
    }
    for (const qp_operand* specification : spec.specifications) {
        if (!add_companies(spec.companies, *specification)) return false;
    }
    if (spec.specifications.size() > 1 && qp_tracing(kQpTraceEvaluation)) {
        qp_log(0, "Evaluated CompnrSet in make_fts_srch_with_compnr() for %s\n", table.name.c_str());
        for (const int32_t company : spec.companies) qp_log(1, "%d\n", company);
    }
    return true;
}

// The condition must be the table's only one, since pruning fixes a single company for the table;
// a second condition could name another. The variable must hold a kLong at this moment, so a text
// or a set stays a generator.
bool can_be_pruned(const qp_node& node) {
    if (!node.is_leaf() || node.oper->op != QpCode::kCompnr) return false;
    const qps_table& table = table_of(*node.oper);
    const qps_bind_var* variable = plain_variable(spec_of(*node.oper));
    return table.company_conditions.size() == 1 && variable && variable->holder->value().kind == QpCode::kLong;
}

// Only leaves directly among the conjuncts are taken out. A company condition inside a nested
// chain, such as a branch of an OR, does not hold for every row and is kept.
void qs_prune_compnr_list(qps_block& block) {
    qps_query& query = block.query;
    Conditions kept;
    for (qp_node* node : qs_conjuncts(query.arena, block.where)) {
        if (!can_be_pruned(*node)) {
            kept.push_back(node);
            continue;
        }
        qps_table& table = table_of(*node->oper);
        // With kTableByCompany gone, the company of the table counts as known when costs are
        // worked out.
        table.flags = (table.flags & ~kTableByCompany) | kTableCompanyPruned;
        query.pruned_conditions.push_back(node->oper);
    }
    block.where = qs_chain_of(query.arena, kept);
}

// An AND may have one selecting member at most; an OR needs none or all. So one of three is kYes
// under AND but an error under OR, three of three is the reverse, and none is kNo under both.
QpResult combine_selections(const qps_table& table, QpConnective connective, size_t selecting, size_t members) {
    const std::string column(kCompnrColumn);
    if (connective == QpConnective::kAnd && selecting > 1) {
        qp_error("Multiple AND's for %s.%s not allowed", table.name.c_str(), column.c_str());
    } else if (connective != QpConnective::kAnd && selecting != 0 && selecting != members) {
        qp_error("Incorrect usage of OR for %s.%s", table.name.c_str(), column.c_str());
    } else {
        return yes_if(selecting != 0);
    }
    return kError;
}

QpResult members_select_company(const Conditions& members, QpConnective connective, const qps_table& table) {
    size_t selecting = 0;
    for (const qp_node* member : members) {
        const QpResult result = qs_selects_company(*member, table);
        // The nested call has already raised the query error.
        if (result == kError) return kError;
        selecting += result == kYes;
    }
    return combine_selections(table, connective, selecting, members.size());
}

}  // namespace

void qs_add_company_condition(qps_table& table, qp_oper& condition) {
    table.company_conditions.push_back(&condition);
    table.flags |= kTableByCompany;
    // Anything but a plain client variable marks the table as computed, which includes a generator
    // without specifications.
    if (!plain_variable(spec_of(condition))) table.flags |= kTableCompanyComputed;
}

void qs_restrict_to_allowed_compnrs(qps_query& query) {
    qps_table& table = *query.tables.front();
    // Pruning clears this flag, so a call after qs_prune_compnr_conditions() would add a generator
    // to a table whose company is already settled.
    if (table.has(kTableByCompany)) return;
    qp_node* generator = new_generator(query.arena, table, {});
    qs_add_company_condition(table, *generator->oper);
    table.block->where = qs_join(query.arena, generator, table.block->where, QpConnective::kAnd);
}

bool qs_prune_compnr_conditions(qps_query& query) {
    const auto any_by_company = [](const std::vector<qps_table*>& tables) {
        return std::ranges::any_of(tables, [](const qps_table* table) { return table->has(kTableByCompany); });
    };
    for (qps_block* block : query.blocks) {
        if (any_by_company(block->tables)) qs_prune_compnr_list(*block);
    }
    return !any_by_company(query.tables);
}

// Stops at the first table that fails; the tables before it have then been switched already.
QpResult qs_set_table_compnrs(qps_query& query) {
    for (const qp_oper* condition : query.pruned_conditions) {
        qps_table& table = table_of(*condition);
        const qp_value& value = plain_variable(spec_of(*condition))->holder->value();
        // A NULL names no company, so a table of the main block has no rows to give. In any other
        // block the value goes on to the number test.
        if (value.is_null() && table.block == query.main) return kNo;
        // The kind is tested again because can_be_pruned() saw only the value that the variable
        // held then.
        if (!value.is_number()) {
            qp_error("Expected LONG for compnr, found type %d\n", to_int(value.kind));
            return kError;
        }
        const int32_t company = get_bs4_value(value);
        if (!qp_compnr_allowed(table, company)) return kNo;
        if (!qp_table_set_compnr(table, company)) return kError;
        if (qp_tracing(kQpTraceEvaluation)) {
            qp_log(0, "Set compnr of table %s (alias %s) to logic=%d, physic=%d\n", table.name.c_str(),
                   table.alias.c_str(), table.dd->log_compnr, table.dd->phys_compnr);
        }
    }
    return kYes;
}

bool qs_find_query_dd(qps_query& query, int compnr) {
    for (qps_table* table : query.tables) {
        // Tables whose conditions or variables choose the company must not be pulled into that of
        // the query.
        if (table->has(kTableByCompany | kTableCompanyPruned) || table->dd->log_compnr == compnr) continue;
        dbs_dd* dd = dd_in_company(*table, compnr);
        if (!dd) {
            qp_error("No DD for '%s%03d' found.", table->name.c_str(), compnr);
            return false;
        }
        qs_table_set_dd(*table, *dd);
    }
    // Reached only when every table that follows the query could be switched.
    query.compnr = compnr;
    return true;
}

// The specifications are evaluated on the first call of a pass and the list is kept until kNo, so
// later changes to their values count only in the next pass. With companies 100 and 200 of which
// only 200 is allowed for the first table, the first call skips 100, switches to 200 and gives
// kYes; the second gives kNo.
QpResult qp_eval_compnr_spec(qp_oper& condition) {
    qps_table& table = table_of(condition);
    qps_compnr_spec& spec = spec_of(condition);
    if (!spec.running && !evaluate(spec, table)) return kError;
    spec.running = true;
    while (spec.next < spec.companies.size()) {
        const int32_t company = spec.companies[spec.next++];
        if (qp_compnr_allowed(table, company)) return qp_table_set_compnr(table, company) ? kYes : kError;
    }
    spec.running = false;
    return kNo;
}

// A kCompnrCheck leaf does not count, as it tests a company without choosing one. Nested chains
// are judged from the inside out, each by its own connective.
QpResult qs_selects_company(const qp_node& condition, const qps_table& table) {
    if (condition.is_leaf())
        return yes_if(condition.oper->op == QpCode::kCompnr && &table_of(*condition.oper) == &table);
    Conditions members;
    for (qp_node& member : QpChain(condition.chain)) members.push_back(&member);
    return members_select_company(members, condition.chain->connective, table);
}

QpResult qs_selects_company(const Conditions& conditions, const qps_table& table) {
    return members_select_company(conditions, QpConnective::kAnd, table);
}

// Without company conditions the new generator has no specification and goes through the allowed
// companies.
void make_fts_srch_with_compnr(qp_arena& arena, Conditions& conditions, qps_table& table) {
    if (qs_selects_company(conditions, table) == kYes) return;
    std::vector<qp_operand*> specifications;
    for (qp_oper* condition : table.company_conditions) {
        specifications.push_back(spec_of(*condition).specifications.front());
        // As a check the condition no longer moves the table to another company; it would
        // otherwise compete with the new generator.
        condition->op = QpCode::kCompnrCheck;
    }
    // In front, because the company has to be set before any other condition looks at the table's
    // rows.
    conditions.insert(conditions.begin(), new_generator(arena, table, std::move(specifications)));
}

}  // namespace tarv::driver
