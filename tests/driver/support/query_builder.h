/*
 * Assembles a query tree in an arena, together with the request and the result buffers that go
 * with it. The operand makers return nodes that are passed on to where(), list(), fix_set() or
 * expression(), while table() and select() add to the query itself. The request points to the
 * members `query` and `output`, so the builder must stay in place and outlive every use of the
 * request.
 */
#pragma once

#include <deque>

#include "driver/framework/query/db_expression.h"

namespace tarv::driver::test {

/// Makes the complex form of a SELECT by hand. Its results are 32-bit integers.
class QueryBuilder {
public:
    // The table lives in the arena, so the returned reference stays valid while more tables are
    // added.
    qps_table& table(dbs_dd& dd, std::string alias) {
        qps_table& table = *arena.make<qps_table>();
        table.dd = &dd;
        table.alias = std::move(alias);
        query.tables.push_back(&table);
        return table;
    }

    qp_operand* column(qps_table& table, std::string_view name) {
        qps_column& use = *arena.make<qps_column>();
        use.table = &table;
        use.column = dbs_dd_find_column(*table.dd, name);
        return qp_new_operand(arena, QpCode::kServerColumn, use);
    }

    // The holder is filled before the operand is bound to it, and it stays in `holders_` for as
    // long as the builder lives.
    qp_operand* value(int32_t number) {
        holders_.emplace_back().assign(qp_value::of(number));
        return qs_bind_operand(arena, holders_.back());
    }

    qp_operand* text(std::string_view value) {
        holders_.emplace_back().assign(qp_value::of(value));
        return qs_bind_operand(arena, holders_.back());
    }

    qp_operand* list(std::vector<qp_operand*> parts) {
        return qp_new_combined(arena, QpCode::kServerCombined, std::move(parts));
    }

    /// A fixed set of values, each member a variable of its own.
    qp_operand* fix_set(std::vector<qp_operand*> members) {
        return qp_new_combined(arena, QpCode::kFixSet, std::move(members));
    }

    qp_operand* expression(QpCode op, qp_operand* first, qp_operand* second) {
        return qp_new_subexpr(arena, op, {first, second}, QpType::kNone);
    }

    // Each call adds one item, one output entry and one buffer, so their positions agree: the
    // second selected column arrives in results[1].
    void select(qps_table& table, std::string_view name, QpFunction function = QpFunction::kNone) {
        query.items.push_back({&table, dbs_dd_find_column(*table.dd, name), function});
        output.entries.push_back({{nullptr, ValueType::kLong, sizeof(int32_t)}, results.emplace_back().data()});
    }

    // The first condition becomes the root; each later one is linked behind the last node through
    // `next`, so the conditions stay in the order of the calls.
    void where(qp_operand* left, QpCode op, qp_operand* right) {
        (query.where ? qp_last_node(*query.where).next : query.where) = qp_new_leaf(arena, {left, right, op});
    }

    qp_arena arena{"test"};
    qps_dbexpr query;
    qdb_array_spec output;
    dbs_sql_request request{.query = &query, .output = &output};
    // A deque, because the output entries keep pointers to these buffers, and adding at the end of
    // a deque does not move the elements that are there.
    std::deque<std::array<char, sizeof(int32_t)>> results;

private:
    // A deque for the same reason: bound operands are made from references to these holders.
    std::deque<qps_holder> holders_;
};

}  // namespace tarv::driver::test
