// Random queries built through the parse aid, prepared as a statement prepares them and run over rows in memory,
// against SQLite running the same query printed as SQL. Each query is also printed in the statement language of its
// parse mode, so that the grammar's tests can run the text in place of the plan.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "sql/base/exceptions.h"
#include "sql/plan/conditions/comparison.h"
#include "sql/plan/conditions/connectives.h"
#include "sql/plan/conditions/range.h"
#include "sql/plan/conditions/subquery_conditions.h"
#include "sql/plan/expressions/case.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/dyadic_operators.h"
#include "sql/plan/expressions/fold.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/plan_fixture.h"
#include "sql/plan/expressions/row_value_constr.h"
#include "sql/plan/expressions/scalar_subquery.h"
#include "sql/plan/expressions/set_func_spec.h"
#include "sql/plan/expressions/substr.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/nodes/union.h"
#include "sql/plan/parse/join_reference.h"
#include "sql/plan/parse/parse_state.h"
#include "sql/plan/parse/predicates.h"
#include "sql/plan/parse/query_assembly.h"
#include "sql/plan/parse/table_reference.h"
#include "sql/plan/table_fixture.h"
#include "support/sqlite/sqlite_database.h"

namespace tarv::test::differential {

inline constexpr int32_t kCompany = 3;

enum class Kind { kInteger, kReal, kString };

struct Column {
    std::string qualifier;
    std::string name;  // as the engine names it; the company number by the mode
    std::string sql;   // as SQLite names it
    Kind kind;
    /// The company-number column, which restricts its table's companies where a condition names it.
    bool compnr = false;
};

/// The plan, the text for SQLite and the text in the statement language of the parse mode.
struct Value {
    SQLVTSCValueExprPtr plan;
    std::string sql;
    Kind kind;
    std::string text;
};

struct Cond {
    SQLVTSCSearchCondPtr plan;
    std::string sql;
    std::string text;
};

inline SQLVTSCValueExprPtr identifier(const std::string& text) {
    return std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>(text));
}

inline SQLVTSCRowValueConstrPtr one(SQLVTSCValueExprPtr value) {
    return std::make_unique<SQLVTSCImplicitRowValueConstr>(std::move(value));
}

inline const char* const kNames[] = {"ann", "bob", "cy", "dee"};

/// One random query in both forms, for one parse mode.
class Generator {
public:
    Generator(uint32_t seed, bool ansi) : random(seed), ansi(ansi) {}

    int32_t Pick(int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(random); }
    bool Chance(int32_t percent) { return Pick(100) < percent; }

    void AddTableColumns(const std::string& alias, const std::string& table) {
        auto add = [&](const std::string& name, Kind kind) {
            columns.push_back({alias, name, alias + "." + (name == "limit" ? "\"limit\"" : name), kind});
        };
        if (table == "tccom001") {
            add("cuno", Kind::kString);
            add("kind", Kind::kInteger);
            add("limit", Kind::kReal);
            add("name", Kind::kString);
        } else {
            add("name", Kind::kString);
            add("srep", Kind::kString);
        }
        columns.push_back({alias, ansi ? "company_nr" : "_compnr", alias + ".compnr", Kind::kInteger, true});
    }

    const Column& AnyColumn() { return columns[static_cast<size_t>(Pick(static_cast<int32_t>(columns.size())))]; }
    bool Has(Kind kind) const {
        return std::any_of(columns.begin(), columns.end(),
                           [&](const Column& column) { return column.kind == kind && !column.compnr; });
    }
    /// A column of that kind other than the company number, for conditions; there must be one.
    const Column& ColumnOf(Kind kind) {
        for (;;) {
            const Column& column = AnyColumn();
            if (column.kind == kind && !column.compnr) return column;
        }
    }
    const Column& ConditionColumn() {
        for (;;) {
            const Column& column = AnyColumn();
            if (!column.compnr) return column;
        }
    }

    Value ColumnValue(const Column& column) {
        std::string text = column.qualifier + "." + column.name;
        return {identifier(text), column.sql, column.kind, text};
    }

    Value Constant(Kind kind) {
        switch (kind) {
            case Kind::kInteger: {
                int32_t value = Pick(6);
                return {std::make_unique<SQLVTSCIntegerConst>(value), std::to_string(value), kind,
                        std::to_string(value)};
            }
            case Kind::kReal: {
                double value = Pick(12) / 2.0;
                char text[32];
                std::snprintf(text, sizeof text, "%.1f", value);
                return {std::make_unique<SQLVTSCRealConst>(value), text, kind, text};
            }
            case Kind::kString: {
                std::string value = kNames[Pick(4)];
                return {std::make_unique<SQLVTSCStringConst>(value.data(), static_cast<int64_t>(value.size())),
                        "'" + value + "'", kind, "'" + value + "'"};
            }
        }
        std::abort();
    }

    /// The greatest salesperson of the customer's name: a scalar subquery correlated to the outer query.
    Value ScalarSubquery() {
        std::string alias = "q" + std::to_string(level);
        const Column* string_column = nullptr;
        for (const Column& column : columns)
            if (column.kind == Kind::kString && (string_column == nullptr || Chance(50))) string_column = &column;
        Value outer = ColumnValue(*string_column);
        ++level;
        sql_parse_state().subquery_level = level;
        auto from = std::make_unique<SQLVTMultiJoin>();
        from->AddTable(leaf("tccom002", alias), false);
        auto list = std::make_unique<SQLVTSelectList>();
        list->Add(std::make_unique<SQLVTSelectItem>(
            std::make_unique<SQLVTSCSetFuncSpec>(1, identifier(alias + ".srep")), std::nullopt, std::nullopt));
        list->hasSetFunction = 1;
        list->hasValueSetFunction = 1;
        std::string head = "(SELECT MAX(" + alias + ".srep) FROM tccom002 " + alias + " WHERE " + alias + ".name = ";
        std::string sql = head + outer.sql + ")";
        std::string text = head + outer.text + ")";
        auto where = std::make_unique<SQLVTSCComparison>(one(identifier(alias + ".name")), SQLVTSCComparison::kEqual,
                                                         one(std::move(outer.plan)));
        SQLVTNodePtr query = sql_make_query_specification(0, 0, std::move(list), std::move(from), std::move(where),
                                                          nullptr, nullptr, nullptr);
        --level;
        sql_parse_state().subquery_level = level;
        return {std::make_unique<SQLVTSCScalarSubquery>(std::move(query)), sql, Kind::kString, text};
    }

    /// UPPER, LOWER, concatenation, SUBSTRING, a searched CASE, COALESCE or a scalar subquery over a string column.
    Value StringExpression(const Column& column) {
        Value value = ColumnValue(column);
        switch (Pick(7)) {
            case 5: {
                int32_t start = 1 + Pick(3);
                int32_t length = Pick(3);
                std::string from = std::to_string(start), count = std::to_string(length);
                return {sql_make_substr_or_indexing(std::move(value.plan), std::make_unique<SQLVTSCIntegerConst>(start),
                                                    nullptr, std::make_unique<SQLVTSCIntegerConst>(length)),
                        "SUBSTR(" + value.sql + ", " + from + ", " + count + ")", Kind::kString,
                        ansi ? "SUBSTRING(" + value.text + " FROM " + from + " FOR " + count + ")"
                             : value.text + "(" + from + ";" + count + ")"};
            }
            case 6:
                if (level == 1) return ScalarSubquery();
                return value;
            case 0:
            case 1: {
                // UPPER is a keyword of the ANSI mode only.
                bool upper = Pick(2) == 1 && ansi;
                const char* function = upper ? "UPPER(" : "LOWER(";
                return {std::make_unique<SQLVTSCFold>(upper ? 1 : 0, std::move(value.plan)), function + value.sql + ")",
                        Kind::kString, function + value.text + ")"};
            }
            case 2: {
                Value tail = Constant(Kind::kString);
                return {std::make_unique<SQLVTSCConcatenate>(std::move(value.plan), std::move(tail.plan)),
                        "(" + value.sql + " || " + tail.sql + ")", Kind::kString,
                        "(" + value.text + (ansi ? " || " : " & ") + tail.text + ")"};
            }
            case 3: {
                Cond when = Predicate();
                Value otherwise = Constant(Kind::kString);
                auto clauses = std::make_unique<SQLVTSCCaseWhenClauseList>();
                clauses->Append(std::make_unique<SQLVTSCCaseWhenClause>(std::move(when.plan), std::move(value.plan)));
                return {std::make_unique<SQLVTSCSearchedCase>(std::move(clauses), std::move(otherwise.plan)),
                        "CASE WHEN " + when.sql + " THEN " + value.sql + " ELSE " + otherwise.sql + " END",
                        Kind::kString,
                        "CASE WHEN " + when.text + " THEN " + value.text + " ELSE " + otherwise.text + " END"};
            }
            default: {
                Value otherwise = Constant(Kind::kString);
                auto clauses = std::make_unique<SQLVTSCCaseWhenClauseList>();
                clauses->Append(std::make_unique<SQLVTSCCaseWhenClause>(std::move(value.plan)));
                clauses->Append(std::make_unique<SQLVTSCCaseWhenClause>(std::move(otherwise.plan)));
                // COALESCE is a keyword of the ANSI mode only; the normal mode says the same with CASE.
                return {std::make_unique<SQLVTSCCoalesce>(std::move(clauses)),
                        "COALESCE(" + value.sql + ", " + otherwise.sql + ")", Kind::kString,
                        ansi ? "COALESCE(" + value.text + ", " + otherwise.text + ")"
                             : "CASE WHEN " + value.text + " IS NULL THEN " + otherwise.text + " ELSE " + value.text +
                                   " END"};
            }
        }
    }

    /// A column, arithmetic over a numeric column, or a string function.
    Value Expression() {
        const Column& column = AnyColumn();
        if (column.kind == Kind::kString && !column.compnr && Chance(40)) return StringExpression(column);
        if (column.kind == Kind::kString || Chance(60)) return ColumnValue(column);
        Value left = ColumnValue(column);
        Value right = Constant(Chance(50) ? Kind::kInteger : Kind::kReal);
        Kind kind = left.kind == Kind::kReal || right.kind == Kind::kReal ? Kind::kReal : Kind::kInteger;
        SQLVTSCValueExprPtr plan;
        const char* op = " + ";
        if (Chance(50)) {
            plan = std::make_unique<SQLVTSCAdd>(std::move(left.plan), std::move(right.plan));
        } else {
            plan = std::make_unique<SQLVTSCMultiply>(std::move(left.plan), std::move(right.plan));
            op = " * ";
        }
        return {std::move(plan), "(" + left.sql + op + right.sql + ")", kind, "(" + left.text + op + right.text + ")"};
    }

    Cond Comparison() {
        Kind kind = ConditionColumn().kind;
        Value left = ColumnValue(ColumnOf(kind));
        Value right = Chance(70) ? Constant(kind) : ColumnValue(ColumnOf(kind));
        static const char* kOperators[] = {"=", "<>", "<", ">", "<=", ">="};
        int32_t op = Pick(6);
        std::string sql = left.sql + " " + kOperators[op] + " " + right.sql;
        std::string text = left.text + " " + kOperators[op] + " " + right.text;
        return {std::make_unique<SQLVTSCComparison>(one(std::move(left.plan)), op, one(std::move(right.plan))), sql,
                text};
    }

    /// IN or EXISTS over salespeople, correlated or not, through a qualified name of an outer query or through
    /// "cuno", which only the outermost query's customers have; `nesting` more subqueries inside its WHERE.
    Cond Subquery(int32_t nesting, bool exists) {
        std::string alias = "s" + std::to_string(level);
        std::vector<Column> outer = columns;
        ++level;
        sql_parse_state().subquery_level = level;
        auto from = std::make_unique<SQLVTMultiJoin>();
        from->AddTable(leaf("tccom002", alias), false);
        columns.clear();
        AddTableColumns(alias, "tccom002");
        std::vector<Column> inner = columns;
        columns.insert(columns.end(), outer.begin(), outer.end());
        Cond where;
        // A nested subquery alone forms the WHERE, which keeps nine levels within SQLite's parser stack.
        int32_t correlation = nesting > 0 ? 0 : Pick(4);
        bool has_cuno = std::any_of(outer.begin(), outer.end(), [](const Column& c) { return c.name == "cuno"; });
        if (correlation == 1 || (correlation == 2 && !has_cuno)) {
            const Column* string_column = nullptr;
            for (const Column& column : outer)
                if (column.kind == Kind::kString && (string_column == nullptr || Chance(50))) string_column = &column;
            Value right = ColumnValue(*string_column);
            where = {std::make_unique<SQLVTSCComparison>(one(identifier(alias + ".name")), SQLVTSCComparison::kEqual,
                                                         one(std::move(right.plan))),
                     alias + ".name = " + right.sql, alias + ".name = " + right.text};
        } else if (correlation == 2) {
            where = {std::make_unique<SQLVTSCComparison>(one(identifier(alias + ".srep")),
                                                         SQLVTSCComparison::kLessOrEqual, one(identifier("cuno"))),
                     alias + ".srep <= cuno", alias + ".srep <= cuno"};
        } else if (correlation == 3) {
            columns = inner;
            where = Comparison();
        }
        if (nesting > 0) {
            columns = inner;
            columns.insert(columns.end(), outer.begin(), outer.end());
            Cond deeper = Subquery(nesting - 1, Chance(50));
            where = where.plan ? Cond{std::make_unique<SQLVTSCAnd>(std::move(where.plan), std::move(deeper.plan)),
                                      "(" + where.sql + " AND " + deeper.sql + ")",
                                      "(" + where.text + " AND " + deeper.text + ")"}
                               : std::move(deeper);
        }
        auto list = std::make_unique<SQLVTSelectList>();
        list->Add(std::make_unique<SQLVTSelectItem>(identifier(alias + ".name"), std::nullopt, std::nullopt));
        std::string head = "(SELECT " + alias + ".name FROM tccom002 " + alias;
        std::string sql = head + (where.plan ? " WHERE " + where.sql : "") + ")";
        std::string text = head + (where.plan ? " WHERE " + where.text : "") + ")";
        SQLVTNodePtr query = sql_make_query_specification(0, 0, std::move(list), std::move(from), std::move(where.plan),
                                                          nullptr, nullptr, nullptr);
        --level;
        sql_parse_state().subquery_level = level;
        columns = outer;
        if (exists) return {std::make_unique<SQLVTSCExists>(std::move(query)), "EXISTS " + sql, "EXISTS " + text};
        Value value = ColumnValue(ColumnOf(Kind::kString));
        int32_t negated = Pick(2);
        const char* in = negated ? " NOT IN " : " IN ";
        return {sql_make_in_subquery(one(std::move(value.plan)), std::move(query), negated), value.sql + in + sql,
                value.text + in + text};
    }

    /// LIKE: an ANSI pattern in ANSI mode, else a regular expression that must match the whole value, which
    /// SQLite is given as the function whole_match.
    Cond Like() {
        Value value = ColumnValue(ColumnOf(Kind::kString));
        int32_t negated = Pick(2);
        static const char* kAnsi[] = {"a%", "%b", "_o%", "c_", "%e%", "ann"};
        static const char* kRegular[] = {"a.*", ".*b", ".o.*", "c.", ".*e.*", "ann"};
        int32_t which = Pick(6);
        std::string pattern = ansi ? kAnsi[which] : kRegular[which];
        auto pattern_plan = std::make_unique<SQLVTSCStringConst>(pattern.data(), static_cast<int64_t>(pattern.size()));
        std::string sql =
            ansi ? value.sql + (negated ? " NOT LIKE '" : " LIKE '") + pattern + "'"
                 : std::string(negated ? "NOT " : "") + "whole_match('" + pattern + "', " + value.sql + ")";
        std::string text = value.text + (negated ? " NOT LIKE '" : " LIKE '") + pattern + "'";
        return {sql_make_like(one(std::move(value.plan)), std::move(pattern_plan), nullptr, negated, ansi ? 1 : 0), sql,
                text};
    }

    Cond Predicate() {
        if (level < 3 && Chance(15)) return Subquery(Pick(2), Chance(50));
        if (Chance(10)) return Like();
        switch (Pick(5)) {
            case 0: {
                Kind kind = Chance(50) && Has(Kind::kInteger) ? Kind::kInteger : Kind::kString;
                Value value = ColumnValue(ColumnOf(kind));
                int32_t negated = Pick(2);
                SQLVTSCValueExprList list;
                std::string elements;
                for (int32_t n = 0, count = 1 + Pick(3); n < count; ++n) {
                    Value element = Constant(kind);
                    elements += (n ? ", " : "") + element.sql;
                    list.Append(std::move(element.plan));
                }
                const char* in = negated ? " NOT IN (" : " IN (";
                return {sql_make_in_set(one(std::move(value.plan)), std::move(list), negated),
                        value.sql + in + elements + ")", value.text + in + elements + ")"};
            }
            case 1: {
                if (!Has(Kind::kInteger)) return Comparison();
                Kind kind = Chance(50) ? Kind::kInteger : Kind::kReal;
                Value value = ColumnValue(ColumnOf(kind));
                Value low = Constant(kind);
                Value high = Constant(kind);
                std::string bounds = " BETWEEN " + low.sql + " AND " + high.sql;
                return {std::make_unique<SQLVTSCBetween>(one(std::move(value.plan)), one(std::move(low.plan)),
                                                         one(std::move(high.plan))),
                        value.sql + bounds, value.text + bounds};
            }
            case 2: {
                Value value = ColumnValue(ConditionColumn());
                int32_t negated = Pick(2);
                const char* test = negated ? " IS NOT NULL" : " IS NULL";
                return {sql_make_is_null(one(std::move(value.plan)), negated), value.sql + test, value.text + test};
            }
            default: return Comparison();
        }
    }

    Cond Condition(int32_t depth) {
        if (depth == 0 || Chance(40)) return Predicate();
        switch (Pick(3)) {
            case 0: {
                Cond left = Condition(depth - 1);
                Cond right = Condition(depth - 1);
                return {std::make_unique<SQLVTSCAnd>(std::move(left.plan), std::move(right.plan)),
                        "(" + left.sql + " AND " + right.sql + ")", "(" + left.text + " AND " + right.text + ")"};
            }
            case 1: {
                Cond left = Condition(depth - 1);
                Cond right = Condition(depth - 1);
                return {std::make_unique<SQLVTSCOr>(std::move(left.plan), std::move(right.plan)),
                        "(" + left.sql + " OR " + right.sql + ")", "(" + left.text + " OR " + right.text + ")"};
            }
            default: {
                Cond operand = Condition(depth - 1);
                return {std::make_unique<SQLVTSCNot>(std::move(operand.plan)), "(NOT " + operand.sql + ")",
                        "(NOT " + operand.text + ")"};
            }
        }
    }

    std::mt19937 random;
    bool ansi;
    std::vector<Column> columns;
    /// Makes a table leaf of the statement: table name and alias.
    std::function<SQLPTTableReferencePtr(const std::string&, const std::string&)> leaf;
    int32_t level = 1;
};

/// A value as text that both sides agree on: strings without trailing blanks, numbers by their value.
inline std::string canonical_real(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

inline std::string canonical(const SQLValueStore& value) {
    if (value.IsNullValue()) return "NULL";
    switch (value.GetType()) {
        case QUARL_INTEGER: return std::to_string(value.GetInteger());
        case QUARL_REAL: return canonical_real(value.GetReal());
        default: {
            std::string text(value.GetBytes());
            while (!text.empty() && text.back() == ' ') text.pop_back();
            return "'" + text + "'";
        }
    }
}

inline std::string canonical(const SqliteValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return "NULL";
    if (const int64_t* number = std::get_if<int64_t>(&value)) return std::to_string(*number);
    if (const double* real = std::get_if<double>(&value)) return canonical_real(*real);
    std::string text = std::get<std::string>(value);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return "'" + text + "'";
}

/// whole_match(pattern, value): NULL for a NULL value, else whether the regular expression matches all of it.
inline void whole_match(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[1]) == SQLITE_NULL) return sqlite3_result_null(context);
    std::string pattern = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    std::string value = reinterpret_cast<const char*>(sqlite3_value_text(arguments[1]));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    sqlite3_result_int(context, std::regex_match(value, std::regex(pattern)) ? 1 : 0);
}

class PlanDifferential : public SampleTables {
protected:
    PlanDifferential() {
        sqlite3_create_function(sqlite.handle(), "whole_match", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                whole_match, nullptr, nullptr);
        sqlite.execute("PRAGMA case_sensitive_like = ON;");
        sqlite.execute(
            "CREATE TABLE tccom001(cuno TEXT COLLATE RTRIM, kind INTEGER, \"limit\" REAL, name TEXT COLLATE RTRIM, "
            "rcd_utc INTEGER, compnr INTEGER);"
            "CREATE TABLE tccom002(name TEXT COLLATE RTRIM, srep TEXT COLLATE RTRIM, rcd_utc INTEGER, "
            "compnr INTEGER);");
    }
    ~PlanDifferential() override { sql_parse_state() = {}; }

    void Fill(std::mt19937& random) {
        auto pick = [&](int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(random); };
        sqlite.execute("DELETE FROM tccom001; DELETE FROM tccom002;");
        std::vector<SQLRow> customers;
        for (int32_t row = 0, count = pick(7); row < count; ++row) {
            std::string cuno = "c" + std::to_string(row);
            int32_t kind = pick(5);
            double limit = pick(10) / 2.0;
            std::string name = kNames[pick(4)];
            customers.push_back(
                {sql_string(cuno), sql_integer(kind), sql_real(limit), sql_string(name), sql_timestamp(0)});
            sqlite.execute("INSERT INTO tccom001 VALUES('" + cuno + "', " + std::to_string(kind) + ", " +
                           canonical_real(limit) + ", '" + name + "', 0, " + std::to_string(kCompany) + ")");
        }
        std::vector<SQLRow> salespeople;
        for (int32_t row = 0, count = pick(5); row < count; ++row) {
            std::string name = kNames[pick(4)];
            std::string srep = "s" + std::to_string(row);
            salespeople.push_back({sql_string(name), sql_string(srep), sql_timestamp(0)});
            sqlite.execute("INSERT INTO tccom002 VALUES('" + name + "', '" + srep + "', 0, " +
                           std::to_string(kCompany) + ")");
        }
        fetches.rows[{"tccom001", kCompany}] = std::move(customers);
        fetches.rows[{"tccom002", kCompany}] = std::move(salespeople);
    }

    SQLPTTableReferencePtr Leaf(SQLVTreeData& statement, const std::string& table, const std::string& alias) {
        auto node = std::make_unique<SQLVTTable>(table, alias);
        statement.AddTable(*node);
        statement.NewTableParameter(*node);
        return std::make_unique<SQLPTTable>(std::move(node), false);
    }

    /// Parses a statement text in the flags given, for the tree data given.
    using Parser = std::function<SQLVTNodePtr(const std::string& text, uint32_t flags, SQLVTreeData& data)>;

    /// Builds, prepares and runs one query; an empty text when both sides agree. With `parse`, the plan that runs is
    /// the one that `parse` makes of the query's text in the statement language, and the one built is dropped.
    std::string RunOne(uint32_t seed, bool ansi, int32_t nesting = -1, const Parser& parse = nullptr) {
        Generator g(seed, ansi);
        SQLVTreeData statement;
        g.leaf = [&](const std::string& table, const std::string& alias) { return Leaf(statement, table, alias); };
        sql_parse_state() = {.flags = ansi ? int32_t{kParseAnsi} : 0, .tree_data = &statement, .subquery_level = 1};

        auto from = std::make_unique<SQLVTMultiJoin>();
        std::string sql_from;
        std::string text_from;
        int32_t shape = nesting >= 0 ? 0 : g.Pick(4);
        if (shape == 3) {
            // A derived table over the customers: the FROM clause sees only its select list, under its own name.
            g.AddTableColumns("a", "tccom001");
            Cond inner_where;
            if (g.Chance(50)) inner_where = g.Condition(1);
            auto inner_from = std::make_unique<SQLVTMultiJoin>();
            inner_from->AddTable(Leaf(statement, "tccom001", "a"), false);
            auto inner_list = std::make_unique<SQLVTSelectList>();
            for (const char* column : {"cuno", "kind", "limit", "name"})
                inner_list->Add(std::make_unique<SQLVTSelectItem>(
                    SQLVTIdentifierName{.text = std::string("a.") + column, .qualifier = "a", .column = column},
                    std::nullopt, std::nullopt));
            sql_from =
                "(SELECT a.cuno AS cuno, a.kind AS kind, a.\"limit\" AS \"limit\", a.name AS name FROM tccom001 a" +
                (inner_where.plan ? " WHERE " + inner_where.sql : "") + ") d";
            text_from = "(SELECT a.cuno AS cuno, a.kind AS kind, a.limit AS limit, a.name AS name FROM tccom001 a" +
                        (inner_where.plan ? " WHERE " + inner_where.text : "") + ") d";
            SQLVTNodePtr derived = sql_make_query_specification(0, 0, std::move(inner_list), std::move(inner_from),
                                                                std::move(inner_where.plan), nullptr, nullptr, nullptr);
            from->AddTable(std::make_unique<SQLPTTable>(std::move(derived), "d"), false);
            g.columns.clear();
            g.columns.push_back({"d", "cuno", "d.cuno", Kind::kString});
            g.columns.push_back({"d", "kind", "d.kind", Kind::kInteger});
            g.columns.push_back({"d", "limit", "d.\"limit\"", Kind::kReal});
            g.columns.push_back({"d", "name", "d.name", Kind::kString});
        } else if (shape == 0) {
            from->AddTable(Leaf(statement, "tccom001", "a"), false);
            g.AddTableColumns("a", "tccom001");
            sql_from = text_from = "tccom001 a";
        } else {
            static const char* kJoins[] = {"INNER JOIN", "LEFT OUTER JOIN", "RIGHT OUTER JOIN", "FULL OUTER JOIN"};
            int32_t type = shape == 1 ? 0 : g.Pick(4);
            g.AddTableColumns("a", "tccom001");
            g.AddTableColumns("b", "tccom002");
            if (shape == 1) {
                from->AddTable(Leaf(statement, "tccom001", "a"), false);
                from->AddTable(Leaf(statement, "tccom002", "b"), false);
                sql_from = text_from = "tccom001 a, tccom002 b";
            } else {
                Cond on =
                    g.Chance(70)
                        ? Cond{std::make_unique<SQLVTSCComparison>(one(identifier("a.name")), SQLVTSCComparison::kEqual,
                                                                   one(identifier("b.name"))),
                               "a.name = b.name", "a.name = b.name"}
                        : g.Comparison();
                from->AddTable(std::make_unique<SQLPTJoin>(type, Leaf(statement, "tccom001", "a"),
                                                           Leaf(statement, "tccom002", "b"), std::move(on.plan)),
                               false);
                sql_from = std::string("tccom001 a ") + kJoins[type] + " tccom002 b ON " + on.sql;
                text_from = std::string("tccom001 a ") + kJoins[type] + " tccom002 b ON " + on.text;
            }
        }

        Cond where;
        if (nesting >= 0)
            where = g.Subquery(nesting, false);
        else if (g.Chance(60))
            where = g.Condition(2);

        auto list = std::make_unique<SQLVTSelectList>();
        std::string sql_list;
        std::string text_list;
        std::unique_ptr<SQLVTGroupByList> group_by;
        std::string sql_group;
        std::string text_group;
        bool grouped = g.Chance(30);
        int32_t outputs = 0;
        bool value_function = false;
        std::vector<Kind> output_kinds;
        SQLVTSCSearchCondPtr having;
        if (grouped) {
            const Column& key = g.AnyColumn();
            bool with_key = g.Chance(60);
            if (with_key) {
                group_by = std::make_unique<SQLVTGroupByList>();
                group_by->push_back(std::make_unique<SQLVTSCIdentifier>(
                    std::make_unique<SQLVTSCIdentifier::String>(key.qualifier + "." + key.name)));
                Value key_value = g.ColumnValue(key);
                sql_group = " GROUP BY " + key.sql;
                text_group = " GROUP BY " + key_value.text;
                list->Add(std::make_unique<SQLVTSelectItem>(std::move(key_value.plan), std::nullopt, std::nullopt));
                sql_list = key.sql;
                text_list = key_value.text;
                ++outputs;
            }
            static const char* kFunctions[] = {"MIN", "MAX", "SUM", "AVG", "COUNT"};
            for (int32_t n = 0, count = 1 + g.Pick(2); n < count; ++n) {
                SQLVTSCValueExprPtr function;
                std::string sql;
                std::string text;
                if (g.Chance(25)) {
                    function = std::make_unique<SQLVTSCSetFuncSpec>();
                    sql = text = "COUNT(*)";
                } else {
                    int32_t code = g.Pick(5);
                    const Column& argument = code == 2 || code == 3
                                                 ? g.ColumnOf(g.Chance(50) ? Kind::kInteger : Kind::kReal)
                                                 : g.AnyColumn();
                    value_function = value_function || code != 4;
                    Value value = g.ColumnValue(argument);
                    function = std::make_unique<SQLVTSCSetFuncSpec>(code, std::move(value.plan));
                    sql = std::string(kFunctions[code]) + "(" + (code == 3 ? "1.0 * " : "") + argument.sql + ")";
                    text = std::string(kFunctions[code]) + "(" + value.text + ")";
                }
                list->Add(std::make_unique<SQLVTSelectItem>(std::move(function), std::nullopt, std::nullopt));
                sql_list += (outputs ? ", " : "") + sql;
                text_list += (outputs ? ", " : "") + text;
                ++outputs;
            }
            list->hasSetFunction = 1;
            list->hasValueSetFunction = value_function ? 1 : 0;
            if (!with_key && !ansi && value_function) sql_group = " HAVING COUNT(*) > 0";
            if (with_key && g.Chance(40)) {
                int32_t least = g.Pick(3);
                having = std::make_unique<SQLVTSCComparison>(one(std::make_unique<SQLVTSCSetFuncSpec>()),
                                                             SQLVTSCComparison::kGreaterOrEqual,
                                                             one(std::make_unique<SQLVTSCIntegerConst>(least)));
                sql_group += " HAVING COUNT(*) >= " + std::to_string(least);
                text_group += " HAVING COUNT(*) >= " + std::to_string(least);
            }
        } else {
            for (int32_t n = 0, count = 1 + g.Pick(3); n < count; ++n) {
                Value value = g.Expression();
                output_kinds.push_back(value.kind);
                list->Add(std::make_unique<SQLVTSelectItem>(std::move(value.plan), std::nullopt, std::nullopt));
                sql_list += (outputs ? ", " : "") + value.sql;
                text_list += (outputs ? ", " : "") + value.text;
                ++outputs;
            }
        }
        int32_t distinct = !grouped && g.Chance(20) ? 1 : 0;

        // A union with a query over the salespeople whose columns take the same types, or REAL beside INTEGER.
        SQLVTNodePtr union_right;
        std::string sql_union;
        std::string text_union;
        bool union_all = false;
        if (!grouped && nesting < 0 && g.Chance(15)) {
            union_all = g.Chance(50);
            auto right_from = std::make_unique<SQLVTMultiJoin>();
            right_from->AddTable(Leaf(statement, "tccom002", "u"), false);
            auto right_list = std::make_unique<SQLVTSelectList>();
            std::string right_sql;
            std::string right_text;
            for (size_t n = 0; n < output_kinds.size(); ++n) {
                Kind kind = output_kinds[n];
                if (kind == Kind::kInteger && g.Chance(50)) kind = Kind::kReal;
                Value value = kind == Kind::kString && g.Chance(70)
                                  ? Value{identifier(g.Chance(50) ? "u.name" : "u.srep"), "", kind, ""}
                                  : g.Constant(kind);
                if (value.sql.empty()) value.sql = value.text = static_cast<SQLVTSCIdentifier&>(*value.plan).GetText();
                right_sql += (n ? ", " : "") + value.sql;
                right_text += (n ? ", " : "") + value.text;
                right_list->Add(std::make_unique<SQLVTSelectItem>(std::move(value.plan), std::nullopt, std::nullopt));
            }
            union_right = sql_make_query_specification(0, 0, std::move(right_list), std::move(right_from), nullptr,
                                                       nullptr, nullptr, nullptr);
            sql_union = std::string(union_all ? " UNION ALL " : " UNION ") + "SELECT " + right_sql + " FROM tccom002 u";
            text_union =
                std::string(union_all ? " UNION ALL " : " UNION ") + "SELECT " + right_text + " FROM tccom002 u";
        }

        std::unique_ptr<SQLVTSortSpecList> order;
        std::string sql_order;
        std::string text_order;
        if (g.Chance(50)) {
            order = std::make_unique<SQLVTSortSpecList>();
            for (int32_t column = 1; column <= outputs; ++column) {
                bool descending = g.Chance(50);
                order->Add(std::make_unique<SQLVTSortSpec>(column, descending ? 1 : 0, nullptr));
                std::string key = std::string(column > 1 ? ", " : " ORDER BY ") + std::to_string(column) +
                                  (descending ? " DESC" : " ASC");
                // The engine puts NULL after every value and then applies the direction.
                sql_order += key + (descending ? " NULLS FIRST" : " NULLS LAST");
                text_order += key;
            }
        }

        std::string sql = std::string("SELECT ") + (distinct ? "DISTINCT " : "") + sql_list + " FROM " + sql_from +
                          (where.plan ? " WHERE " + where.sql : "") + sql_group + sql_union + sql_order;
        std::string text = std::string("SELECT ") + (distinct ? "DISTINCT " : "") + text_list + " FROM " + text_from +
                           (where.plan ? " WHERE " + where.text : "") + text_group + text_union + text_order;
        if (parse) sql += "\ntext: " + text;
        std::string dump;
        std::vector<std::string> found;
        bool ordered = order != nullptr;
        SQLVTreeData parsed;
        SQLVTreeData& used = parse ? parsed : statement;
        try {
            SQLVTNodePtr plan;
            if (parse) {
                plan = parse(text, ansi ? kParseAnsi : 0, parsed);
            } else {
                SQLVTNodePtr query =
                    sql_make_query_specification(distinct, 0, std::move(list), std::move(from), std::move(where.plan),
                                                 std::move(group_by), std::move(having), nullptr);
                if (union_right != nullptr)
                    query = std::make_unique<SQLVTUnion>(std::move(query), std::move(union_right), union_all);
                plan = sql_make_query_statement(std::move(query), std::move(order), 0, nullptr);
            }
            SQLVTScopeStack scopes;
            sql_map_names(plan, scopes, used, kMapTopLevel | (ansi ? uint32_t{kMapAnsi} : 0u), nullptr);
            plan->Check();
            dump = dump_text([&] { plan->Dump(); });
            SQLParameter::AssignChecked(used.GetCompanyParameter(), kCompany);
            used.CalculateMinimalTableCompnrSets();
            std::unique_ptr<SQLRowSource> tree = plan->CreateRS(context());
            // As the statement does before it prepares a new tree: a derived table's pass-through columns learn
            // their descriptors from the rows beneath them.
            LookupDescriptors lookup;
            tree->Accept(lookup);
            prepare_tree(*tree);
            for (const SQLRow& row : run_tree(*tree)) {
                std::string text;
                for (const SQLValueStore& value : row) text += canonical(value) + "|";
                found.push_back(text);
            }
        } catch (const SQLException& error) {
            return "engine: " + std::string(error.GetSQLState()) + " " + error.GetMessage() + "\nSQL: " + sql + "\n" +
                   dump;
        }
        std::vector<std::string> expected;
        for (const SqliteRow& row : sqlite.query(sql.substr(0, sql.find('\n')))) {
            std::string text;
            for (const SqliteValue& value : row) text += canonical(value) + "|";
            expected.push_back(text);
        }
        if (!ordered) {
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
        }
        if (found == expected) return "";
        std::string report = "SQL: " + sql + "\nengine:\n";
        for (const std::string& row : found) report += "  " + row + "\n";
        report += "SQLite:\n";
        for (const std::string& row : expected) report += "  " + row + "\n";
        return report + "plan:\n" + dump;
    }

    SqliteDatabase sqlite;
};

}  // namespace tarv::test::differential
