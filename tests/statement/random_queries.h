// Random data for four tables of the sample dictionary, and random queries on them in two dialects.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tarv {

/// The same thing said to the classic query processor and to SQLite.
struct Sql {
    Sql(const char* both = "") : classic(both), sqlite(both) {}
    Sql(const std::string& both) : classic(both), sqlite(both) {}
    Sql(std::string for_classic, std::string for_sqlite)
        : classic(std::move(for_classic)), sqlite(std::move(for_sqlite)) {}

    friend Sql operator+(const Sql& a, const Sql& b) { return {a.classic + b.classic, a.sqlite + b.sqlite}; }
    Sql& operator+=(const Sql& more) { return *this = *this + more; }
    bool empty() const { return classic.empty(); }

    std::string classic;
    std::string sqlite;
};

struct RandomQuery {
    Sql text;
    size_t ordered_columns = 0;  // the rows are sorted by this many of their first columns
};

/// Columns of one domain share their few values, so that they can be compared and often match.
enum class Domain { kCode, kName, kNumber, kKind, kDate, kAmount };

struct SampleColumn {
    const char* name;
    Domain domain;
};

struct SampleTable {
    const char* name;
    std::vector<SampleColumn> columns;
    size_t key_parts;
    size_t rows;  // at most
};

const std::vector<SampleTable>& sample_tables();

class RandomQueries {
public:
    explicit RandomQueries(uint32_t seed) : random_(seed) {}

    /// With distinct primary keys. References may lead nowhere.
    std::vector<std::vector<std::string>> rows(const SampleTable& table);

    RandomQuery query();

private:
    struct Alias {
        std::string name;
        const SampleTable* table;
    };
    struct Column {
        Sql text;
        Domain domain;
    };
    using Scope = std::vector<Alias>;

    size_t below(size_t limit) { return random_() % limit; }
    bool one_in(size_t count) { return below(count) == 0; }
    template <class Items>
    const auto& any_of(const Items& items) {
        return std::data(items)[below(std::size(items))];
    }

    std::string value(Domain domain);
    std::string literal(Domain domain);
    Alias new_alias(const SampleTable& table);
    Column column(const Scope& scope);
    Column column(const Scope& scope, bool (*wanted)(Domain));
    Sql comparable(const Scope& scope, Domain domain);
    Sql comparison_operator();
    Sql aggregate(const Column& of);

    Sql condition(const Scope& scope, int depth);
    Sql predicate(const Scope& scope, int depth);
    Sql join(const Scope& scope);
    Sql pattern_match(const Scope& scope);
    Sql key_range(const Scope& scope);
    Sql subquery_test(const Scope& scope, int depth);

    void add_reference(const Scope& scope, Sql& from, std::vector<Sql>& conditions, std::vector<Sql>& items);
    Sql grouping(const Scope& scope, std::vector<Sql>& items);
    Sql ordering(size_t item_count, size_t sortable, RandomQuery& query);

    std::mt19937 random_;
    int aliases_ = 0;
    int negations_ = 0;  // around the condition that is being made
};

}  // namespace tarv
