// Random tables and random query descriptions over them, for the differential test.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "sql/exec/differential/query.h"

namespace tarv::test {

class RandomQueries {
public:
    explicit RandomQueries(uint32_t seed) : random_(seed) {}

    /// Three tables t1, t2 and t3 of few rows with NULLs, duplicates, ties, trailing blanks and extreme integers.
    /// Their columns: a key (INTEGER), an INTEGER, a REAL, a STRING, a DATE and a TIMESTAMP.
    std::vector<Table> tables();

    /// A query over the tables; its root may sort. It raises no error: divisors are never zero, casts and
    /// substrings get what they accept, and a scalar subquery yields one row at the most.
    RelationPtr query();

    /// The tables that `query` reads; set by `tables`.
    const std::vector<Table>& data() const { return tables_; }

private:
    /// A row that column references reach.
    struct ScopeRow {
        ScopeRow() = default;
        ScopeRow(const Relation& relation) : types(relation.columns), loose(relation.loose) {}
        std::vector<Type> types;
        std::vector<bool> loose;
    };
    using Scopes = std::vector<ScopeRow>;  // innermost last

    size_t below(size_t limit) { return limit == 0 ? 0 : random_() % limit; }
    bool one_in(size_t count) { return below(count) == 0; }
    template <class Items>
    const auto& any_of(const Items& items) {
        return std::data(items)[below(std::size(items))];
    }
    Cell value(Type type, bool key_column, int row);

    RelationPtr relation(const Scopes& outer, int depth);
    RelationPtr table();
    RelationPtr filter(RelationPtr child, const Scopes& outer, int depth);
    RelationPtr project(RelationPtr child, const Scopes& outer, int depth);
    RelationPtr project_to(RelationPtr child, const std::vector<Type>& types, const Scopes& outer, int depth);
    RelationPtr join(const Scopes& outer, int depth);
    RelationPtr group(RelationPtr child, int depth);
    RelationPtr unite(const Scopes& outer, int depth);
    RelationPtr sort(RelationPtr child);
    RelationPtr single_value(Type type, const Scopes& outer, int depth);
    RelationPtr one_column(const Scopes& outer, int depth, Type* type);

    ExpressionPtr expression(Type type, const Scopes& scopes, int depth);
    ExpressionPtr column(Type type, const Scopes& scopes);
    ExpressionPtr constant(Type type);
    ExpressionPtr plain(Type type, const Scopes& scopes);
    ExpressionPtr integer(const Scopes& scopes, int depth);
    ExpressionPtr real(const Scopes& scopes, int depth);
    ExpressionPtr string(const Scopes& scopes, int depth);
    ExpressionPtr date(const Scopes& scopes, int depth);
    ExpressionPtr timestamp(const Scopes& scopes, int depth);
    ExpressionPtr interval(Type type, const Scopes& scopes, int depth);
    ExpressionPtr choice(Type type, const Scopes& scopes, int depth);
    ExpressionPtr nonzero(Type type, const Scopes& scopes, int depth);

    ConditionPtr condition(const Scopes& scopes, int depth);
    ConditionPtr predicate(const Scopes& scopes, int depth);
    ConditionPtr like(const Scopes& scopes, int depth);
    ConditionPtr subquery_test(const Scopes& scopes, int depth);
    Type comparable_type();

    std::mt19937 random_;
    std::vector<Table> tables_;
};

}  // namespace tarv::test
