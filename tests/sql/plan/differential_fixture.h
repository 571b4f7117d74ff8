// Random queries built through the parse aid, prepared as a statement prepares them and run over rows in memory,
// against SQLite running the same query printed as SQL. Each query is also printed in the statement language of its
// parse mode, so that the grammar's tests can run the text in place of the plan.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "env/texts/data_languages.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/client/compnr_set.h"
#include "sql/client/schema.h"
#include "sql/plan/conditions/comparison.h"
#include "sql/plan/conditions/connectives.h"
#include "sql/plan/conditions/range.h"
#include "sql/plan/conditions/subquery_conditions.h"
#include "sql/plan/expressions/case.h"
#include "sql/plan/expressions/cast.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/date_time_functions.h"
#include "sql/plan/expressions/dyadic_operators.h"
#include "sql/plan/expressions/fold.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/ml_functions.h"
#include "sql/plan/expressions/plan_fixture.h"
#include "sql/plan/expressions/row_value_constr.h"
#include "sql/plan/expressions/scalar_subquery.h"
#include "sql/plan/expressions/set_func_spec.h"
#include "sql/plan/expressions/substr.h"
#include "sql/plan/expressions/trim.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/nodes/union.h"
#include "sql/plan/parse/join_reference.h"
#include "sql/plan/parse/parse_state.h"
#include "sql/plan/parse/predicates.h"
#include "sql/plan/parse/query_assembly.h"
#include "sql/plan/parse/table_reference.h"
#include "sql/plan/table_fixture.h"
#include "support/files.h"
#include "support/sample_dictionary.h"
#include "support/sqlite/sqlite_database.h"

namespace tarv::test::differential {

inline constexpr int32_t kCompany = 3;

enum class Kind { kInteger, kReal, kString, kDate, kTimestamp };

struct Column {
    std::string qualifier;
    std::string name;  // as the engine names it; the company number by the mode
    std::string sql;   // as SQLite names it
    Kind kind;
    /// The company-number column, which restricts its table's companies where a condition names it.
    bool compnr = false;
    /// A multi-language column: `sql` names its text in the statement's language, and SQLite holds a column for the
    /// text of each language, its name followed by "_" and the language's number.
    bool multi_language = false;
};

/// The plan, the text for SQLite and the text in the statement language of the parse mode.
struct Value {
    SQLVTSCValueExprPtr plan;
    std::string sql;
    Kind kind;
    std::string text;
    /// The column that the value is, when it is one.
    const Column* column = nullptr;
};

// Day 1 of the engine is 1 January 0001, whose Julian day number is 1721425.5; timestamps count seconds since 1970
// in UTC. SQLite holds both as those numbers.
inline constexpr const char* kJulianOfDayZero = "1721424.5";
inline constexpr int32_t kDayOf1970 = 719163;
inline constexpr int32_t kFirstDay = 739617;         // 1 January 2026
inline constexpr int64_t kFirstSecond = 1767225600;  // 1 January 2026, 00:00:00
/// The companies of a table read for three.
inline constexpr int32_t kCompanies[] = {1, kCompany, 5};

/// DATE 'y-m-d' of a day number.
inline std::string date_literal(int32_t day) {
    std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day - kDayOf1970}}};
    char text[32];
    std::snprintf(text, sizeof text, "DATE '%04d-%02u-%02u'", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

/// TIMESTAMP 'y-m-d h:m:s' of seconds since 1970, in UTC.
inline std::string timestamp_literal(int64_t seconds) {
    std::chrono::sys_seconds time{std::chrono::seconds{seconds}};
    std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(time);
    std::chrono::year_month_day date{day};
    std::chrono::hh_mm_ss clock{time - day};
    char text[48];
    std::snprintf(text, sizeof text, "TIMESTAMP '%04d-%02u-%02u %02d:%02d:%02d'", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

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

/// The data languages of a test that uses them, the base language first.
inline constexpr const char* kLanguageCodes[] = {"en_US", "nl_NL", "de_DE"};
inline constexpr int32_t kLanguages = 3;

/// One random query in both forms, for one parse mode.
class Generator {
public:
    Generator(uint32_t seed, bool ansi) : random(seed), ansi(ansi) {}

    /// The number of data languages, 0 without them, and the statement's language, whose text a multi-language
    /// column gives.
    int32_t languages = 0;
    int32_t language = 0;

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
            add("seen", Kind::kTimestamp);
            add("since", Kind::kDate);
        } else {
            add("name", Kind::kString);
            add("note", Kind::kString);
            add("srep", Kind::kString);
            if (languages > 0) {
                columns.push_back({alias, "desc", alias + ".desc_" + std::to_string(language), Kind::kString});
                columns.back().multi_language = true;
            }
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

    /// A multi-language column `computed` upon is named with its language: the engine keeps its plain name a
    /// multi-language value there.
    Value ColumnValue(const Column& column, bool computed = false) {
        std::string text = column.qualifier + "." + column.name;
        if (column.multi_language && (computed || Chance(40))) {
            // The text in a language that the statement names.
            const int32_t other = Pick(languages);
            const std::string code = kLanguageCodes[other];
            auto one_language = std::make_unique<SQLVTSCMLOneLang>(
                std::make_unique<SQLVTSCStringConst>(code.data(), static_cast<int64_t>(code.size())), identifier(text));
            return {std::move(one_language), column.qualifier + ".desc_" + std::to_string(other), column.kind,
                    "ML_ONE_LANG(" + text + ", '" + code + "')"};
        }
        return {identifier(text), column.sql, column.kind, text, &column};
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
            case Kind::kDate: {
                int32_t day = kFirstDay + Pick(400);
                return {std::make_unique<SQLVTSCDateConst>(day), std::to_string(day), kind, date_literal(day)};
            }
            case Kind::kTimestamp: {
                int64_t second = kFirstSecond + Pick(100000) * int64_t{37};
                return {std::make_unique<SQLVTSCTimestampConst>(second), std::to_string(second), kind,
                        timestamp_literal(second)};
            }
        }
        std::abort();
    }

    /// The greatest salesperson of the customer's name: a scalar subquery correlated to the outer query.
    Value ScalarSubquery() {
        std::string alias = "q" + std::to_string(level);
        const Column* string_column = nullptr;
        for (const Column& column : columns)
            if (column.kind == Kind::kString && !column.multi_language && (string_column == nullptr || Chance(50)))
                string_column = &column;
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

    /// UPPER, LOWER, concatenation, SUBSTRING, TRIM, a searched or simple CASE, COALESCE, a scalar subquery or the
    /// digits of a customer number cast to INTEGER, over a string column.
    Value StringExpression(const Column& column) {
        Value value = ColumnValue(column, true);
        switch (Pick(10)) {
            case 7: {
                static const char* kTrims[] = {"ltrim(", "rtrim(", "trim("};
                static const char* kSpecs[] = {"LEADING", "TRAILING", "BOTH"};
                static const char* kCharacters[] = {"a", "b", "n", "e", "s"};
                int32_t spec = Pick(3);
                SQLVTSCValueExprPtr character;
                std::string sql_character = "' '";
                std::string text_character;
                if (Chance(70)) {
                    std::string letter = kCharacters[Pick(5)];
                    character =
                        std::make_unique<SQLVTSCStringConst>(letter.data(), static_cast<int64_t>(letter.size()));
                    sql_character = text_character = "'" + letter + "' ";
                    sql_character.pop_back();
                }
                return {std::make_unique<SQLVTSCTrim>(spec, std::move(character), std::move(value.plan)),
                        kTrims[spec] + value.sql + ", " + sql_character + ")", Kind::kString,
                        std::string("TRIM(") + kSpecs[spec] + " " + text_character + "FROM " + value.text + ")"};
            }
            case 8: {
                // CASE column WHEN name THEN constant [WHEN name THEN column] [ELSE constant] END
                std::string sql = "CASE " + value.sql;
                std::string text = "CASE " + value.text;
                auto clauses = std::make_unique<SQLVTSCCaseWhenClauseList>();
                for (int32_t n = 0, count = 1 + Pick(2); n < count; ++n) {
                    Value when = Constant(Kind::kString);
                    Value then = n == 1 ? ColumnValue(column, true) : Constant(Kind::kString);
                    sql += " WHEN " + when.sql + " THEN " + then.sql;
                    text += " WHEN " + when.text + " THEN " + then.text;
                    clauses->Append(
                        std::make_unique<SQLVTSCCaseWhenClause>(std::move(when.plan), std::move(then.plan)));
                }
                SQLVTSCValueExprPtr otherwise;
                if (Chance(60)) {
                    Value constant = Constant(Kind::kString);
                    sql += " ELSE " + constant.sql;
                    text += " ELSE " + constant.text;
                    otherwise = std::move(constant.plan);
                }
                return {std::make_unique<SQLVTSCSimpleCase>(std::move(value.plan), std::move(clauses),
                                                            std::move(otherwise)),
                        sql + " END", Kind::kString, text + " END"};
            }
            case 9: {
                // The digits of a customer number, as an INTEGER.
                if (column.name != "cuno") return value;
                std::string digits_text = ansi ? "SUBSTRING(" + value.text + " FROM 2 FOR 1)" : value.text + "(2;1)";
                auto digits =
                    sql_make_substr_or_indexing(std::move(value.plan), std::make_unique<SQLVTSCIntegerConst>(2),
                                                nullptr, std::make_unique<SQLVTSCIntegerConst>(1));
                return {std::make_unique<SQLVTSCCast>(std::move(digits), SQLVTSCCastType{.type = QUARL_INTEGER}),
                        "CAST(SUBSTR(" + value.sql + ", 2, 1) AS INTEGER)", Kind::kInteger,
                        "CAST(" + digits_text + " AS INTEGER)"};
            }
            case 5: {
                // The normal mode writes a substring behind a name only.
                if (!ansi && value.text.starts_with("ML_ONE_LANG(")) return value;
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
                // UPPER is a keyword of the ANSI mode only. Data languages need the Unicode store, whose database
                // orders texts by a collation that puts "bob" before "BOB" and "CY": SQLite's order is that of
                // lower-case texts only.
                bool upper = Pick(2) == 1 && ansi && languages == 0;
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

    /// A DATE or TIMESTAMP column with an interval added or taken away, a field of it (these two in ANSI mode,
    /// whose keywords they need), or the column cast to the other of the two types.
    Value DateExpression(const Column& column) {
        Value value = ColumnValue(column);
        bool date = column.kind == Kind::kDate;
        switch (ansi ? Pick(4) : 3) {
            case 0:
            case 1: {
                int32_t amount = date ? Pick(60) - 20 : Pick(200000) - 50000;
                SQLVTSCValueExprPtr interval =
                    date ? SQLVTSCValueExprPtr(std::make_unique<SQLVTSCIntervalDaysConst>(amount))
                         : std::make_unique<SQLVTSCIntervalSecondsConst>(amount);
                std::string sql_amount = std::to_string(amount);
                std::string text_amount = std::string("INTERVAL ") + (amount < 0 ? "-" : "") + "'" +
                                          std::to_string(amount < 0 ? -amount : amount) + "'" +
                                          (date ? " DAY" : " SECOND");
                if (Chance(50))
                    return {std::make_unique<SQLVTSCSubtract>(std::move(value.plan), std::move(interval)),
                            "(" + value.sql + " - " + sql_amount + ")", column.kind,
                            "(" + value.text + " - " + text_amount + ")"};
                if (Chance(50))
                    return {std::make_unique<SQLVTSCAdd>(std::move(interval), std::move(value.plan)),
                            "(" + sql_amount + " + " + value.sql + ")", column.kind,
                            "(" + text_amount + " + " + value.text + ")"};
                return {std::make_unique<SQLVTSCAdd>(std::move(value.plan), std::move(interval)),
                        "(" + value.sql + " + " + sql_amount + ")", column.kind,
                        "(" + value.text + " + " + text_amount + ")"};
            }
            case 2: {
                static const char* kFormats[] = {"'%Y'", "'%m'", "'%d'", "'%H'", "'%M'", "'%S'"};
                static const char* kFields[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
                int32_t field = Pick(date ? 3 : 6);
                std::string sql = "CAST(strftime(" + std::string(kFormats[field]) + ", " + value.sql +
                                  (date ? std::string(" + ") + kJulianOfDayZero : ", 'unixepoch'") + ") AS INTEGER)";
                return {std::make_unique<SQLVTSCExtract>(field, std::move(value.plan)), sql, Kind::kInteger,
                        std::string("EXTRACT(") + kFields[field] + " FROM " + value.text + ")"};
            }
            default: {
                if (date)
                    return {
                        std::make_unique<SQLVTSCCast>(std::move(value.plan), SQLVTSCCastType{.type = QUARL_TIMESTAMP}),
                        "CAST(strftime('%s', " + value.sql + " + " + kJulianOfDayZero + ") AS INTEGER)",
                        Kind::kTimestamp, "CAST(" + value.text + " AS TIMESTAMP)"};
                return {std::make_unique<SQLVTSCCast>(std::move(value.plan), SQLVTSCCastType{.type = QUARL_DATE}),
                        "CAST(julianday(date(" + value.sql + ", 'unixepoch')) - " + kJulianOfDayZero + " AS INTEGER)",
                        Kind::kDate, "CAST(" + value.text + " AS DATE)"};
            }
        }
    }

    /// An INTEGER or REAL constant for arithmetic; now and then an INTEGER large enough for 32 bits to overflow.
    Value Operand() {
        if (Chance(50)) return Constant(Kind::kReal);
        if (!Chance(25)) return Constant(Kind::kInteger);
        int32_t value = Chance(50) ? 2147483647 - Pick(4) : 1000000000 + Pick(3) * 500000000;
        return {std::make_unique<SQLVTSCIntegerConst>(value), std::to_string(value), Kind::kInteger,
                std::to_string(value)};
    }

    /// A column, arithmetic over a numeric column, a string or date function, or (in ANSI mode, whose keywords it
    /// needs) an INTEGER cast to CHAR(n) or VARCHAR(n).
    Value Expression() {
        const Column& column = AnyColumn();
        if (column.kind == Kind::kDate || column.kind == Kind::kTimestamp)
            return Chance(60) ? DateExpression(column) : ColumnValue(column);
        if (column.kind == Kind::kString && !column.compnr && Chance(40)) return StringExpression(column);
        if (column.kind == Kind::kInteger && ansi && Chance(15)) {
            Value value = ColumnValue(column);
            bool fixed = Chance(50);
            std::string sql =
                fixed ? "substr(CAST(" + value.sql + " AS TEXT) || '   ', 1, 3)" : "CAST(" + value.sql + " AS TEXT)";
            std::string text = "CAST(" + value.text + (fixed ? " AS CHAR(3))" : " AS VARCHAR(11))");
            return {std::make_unique<SQLVTSCCast>(
                        std::move(value.plan),
                        SQLVTSCCastType{.type = QUARL_STRING, .length = fixed ? 3 : 11, .fixed = fixed ? 1 : 0}),
                    sql, Kind::kString, text};
        }
        if (column.kind == Kind::kString || Chance(60)) return ColumnValue(column);
        Value left = ColumnValue(column);
        Value right = Operand();
        Kind kind = left.kind == Kind::kReal || right.kind == Kind::kReal ? Kind::kReal : Kind::kInteger;
        SQLVTSCValueExprPtr plan;
        const char* op = " + ";
        if (Chance(50)) {
            plan = std::make_unique<SQLVTSCAdd>(std::move(left.plan), std::move(right.plan));
        } else {
            plan = std::make_unique<SQLVTSCMultiply>(std::move(left.plan), std::move(right.plan));
            op = " * ";
        }
        // INTEGER arithmetic stays within 32 bits.
        std::string sql = "(" + left.sql + op + right.sql + ")";
        return {std::move(plan), kind == Kind::kInteger ? "w32" + sql : sql, kind,
                "(" + left.text + op + right.text + ")"};
    }

    Cond Comparison() {
        Kind kind = ConditionColumn().kind;
        const Column& first = ColumnOf(kind);
        Value left = ColumnValue(first);
        // A multi-language column meets constants only: the engine cannot hand its value to another table's
        // driver (a parameter of the token string has no multi-language form).
        const Column* second = Chance(70) ? nullptr : &ColumnOf(kind);
        if (second != nullptr && (first.multi_language || second->multi_language)) second = nullptr;
        Value right = second == nullptr ? Constant(kind) : ColumnValue(*second);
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
                if (column.kind == Kind::kString && !column.multi_language && (string_column == nullptr || Chance(50)))
                    string_column = &column;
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
    // A whole number in full, as SQLite gives an INTEGER that a union sets beside a REAL.
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

inline std::string canonical(const SQLValueStore& value) {
    if (value.IsNullValue()) return "NULL";
    switch (value.GetType()) {
        case QUARL_INTEGER:
        case QUARL_DATE: return std::to_string(value.GetInteger());
        case QUARL_TIMESTAMP: return std::to_string(value.GetTimestamp());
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

/// whole_match(pattern, value): NULL for a NULL value, else whether the regular expression matches all of it,
/// trailing blanks included, as the engine anchors it at both ends.
inline void whole_match(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[1]) == SQLITE_NULL) return sqlite3_result_null(context);
    std::string pattern = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    std::string value = reinterpret_cast<const char*>(sqlite3_value_text(arguments[1]));
    sqlite3_result_int(context, std::regex_match(value, std::regex(pattern)) ? 1 : 0);
}

/// Whether an INTEGER result outside 32 bits stops the judge's query, as the engine's "22003" does (the default), or
/// wraps: where the engine gives rows, the value it did not meet changed none of them.
inline bool judge_integers_checked = true;

/// The INTEGER value of a sum or product: out of range outside 32 bits while the judge checks them, else wrapped.
inline void checked32(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) return sqlite3_result_null(context);
    const int64_t value = sqlite3_value_int64(arguments[0]);
    if (judge_integers_checked && (value < INT32_MIN || value > INT32_MAX))
        return sqlite3_result_error(context, "Numeric value out of range", -1);
    sqlite3_result_int64(context, static_cast<int32_t>(static_cast<uint32_t>(value)));
}

/// The tree that the simplification pass and the optimiser make of `tree`.
inline std::unique_ptr<SQLRowSource> simplified(std::unique_ptr<SQLRowSource> tree) {
    // A root that takes itself out has deleted itself.
    return std::unique_ptr<SQLRowSource>(tree.release()->SimplifyTree());
}

inline constexpr size_t kCodeLength = 6;   // tccom001.cuno
inline constexpr size_t kNameLength = 30;  // tccom001.name
/// tccom002.note, which the database holds in two columns: longer than one may be.
inline constexpr size_t kNoteLength = 300;

inline std::string padded(std::string_view text, size_t length) {
    std::string result(std::max(text.size(), length), ' ');
    text.copy(result.data(), text.size());
    return result;
}

class PlanDifferential : public SampleTables {
protected:
    /// Whether each tree goes through the simplification pass and the optimiser before it is prepared, as a
    /// statement's tree does.
    bool simplify = false;
    /// Whether the rows that the tree gives are judged by those of the same plan's tree run without the
    /// simplification pass, in place of SQLite's, whose parser does not reach the deepest nestings.
    bool judgeByPlainTree = false;
    /// Whether a second simplification pass over the simplified tree must leave its print as the first left it.
    bool simplifyTwice = false;
    /// The first seed of the block whose data the tables hold (FillForSeed).
    std::optional<uint32_t> filledBlock;
    /// The number of data languages: UseDataLanguages sets it.
    int32_t languages = 0;
    /// Each salesperson's description in each data language, in the order of the rows of Fill.
    std::vector<std::vector<std::string>> descriptions;

    /// Gives the environment its data languages and the salespeople a description in each, for a test that stores
    /// the rows in a database; before the dictionary is read. SQLite holds the description of each language in a
    /// column of its own, "desc_" and the language's number.
    void UseDataLanguages() {
        std::string lines;
        for (int32_t n = 0; n < kLanguages; ++n) lines += std::string(kLanguageCodes[n]) + (n == 0 ? ":b\n" : ":a\n");
        environment.write("lib/data_langs", lines);
        al_read_data_langs(lines);
        std::string salespeople = read_file(environment.path("application/dtccom/dtccom002"));
        salespeople.insert(salespeople.find("\nI\n") + 1, "F\n:NAME tccom002.desc\n:DOMA tcname\n:MULA 1\n");
        write_dictionary_file(environment, "dtccom002", salespeople);
        sql_schema_cache_clear();
        for (int32_t n = 0; n < kLanguages; ++n)
            sqlite.execute("ALTER TABLE tccom002 ADD COLUMN desc_" + std::to_string(n) + " TEXT COLLATE RTRIM;");
        languages = kLanguages;
    }

    /// Data languages need the Unicode store, which must be chosen before the process reads its environment.
    explicit PlanDifferential(Store store = Store::kClassic) : SampleTables(store) {
        // The customers also have a DATE and a TIMESTAMP.
        std::string customers = read_file(environment.path("application/dtccom/dtccom001"));
        customers.insert(customers.find("\nI\n") + 1,
                         "F\n:NAME tccom001.since\n:DOMA tcdate\nF\n:NAME tccom001.seen\n:DOMA tctime\n");
        write_dictionary_file(environment, "dtccom001", customers);
        // The salespeople have a note too long for one column of the database.
        std::string salespeople = read_file(environment.path("application/dtccom/dtccom002"));
        salespeople.insert(salespeople.find("\nI\n") + 1, "F\n:NAME tccom002.note\n:DOMA tcnote\n");
        write_dictionary_file(environment, "dtccom002", salespeople);
        write_dictionary_file(environment, "dtc.pd",
                              read_file(environment.path("application/dtc.pd/dtc.pd")) +
                                  "D\n:NAME tcnote\n:TYPE s\n:CLEN " + std::to_string(kNoteLength) + "\n:PLEN 30\n");
        sql_schema_cache_clear();
        sqlite3_create_function(sqlite.handle(), "whole_match", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                whole_match, nullptr, nullptr);
        sqlite3_create_function(sqlite.handle(), "w32", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, checked32,
                                nullptr, nullptr);
        sqlite.execute("PRAGMA case_sensitive_like = ON;");
        // The automatic index that SQLite builds for a join's equality drops the RTRIM collation, and 'a' then finds
        // no 'a  '.
        sqlite.execute("PRAGMA automatic_index = OFF;");
        // tccom001_all holds the customers of the three companies that a table read for three sees.
        for (const char* table : {"tccom001", "tccom001_all"})
            sqlite.execute(std::string("CREATE TABLE ") + table +
                           "(cuno TEXT COLLATE RTRIM, kind INTEGER, \"limit\" REAL, name TEXT COLLATE RTRIM, "
                           "seen INTEGER, since INTEGER, rcd_utc INTEGER, compnr INTEGER);");
        sqlite.execute(
            "CREATE TABLE tccom002(name TEXT COLLATE RTRIM, note TEXT COLLATE RTRIM, srep TEXT COLLATE RTRIM, "
            "rcd_utc INTEGER, compnr INTEGER);");
    }

    /// A row of the table in the order of its schema, from its values by column name; rcd_utc is 0.
    static SQLRow Stored(const std::string& table, const std::map<std::string, SQLValueStore>& values) {
        SQLSchemaPtr schema = sql_schema_get(table);
        SQLRow row;
        for (int32_t column = 0; column < schema->GetNumCols(); ++column) {
            const std::string& name = schema->GetColumnDescriptor(column).name;
            auto found = values.find(name.substr(name.rfind('.') + 1));
            row.push_back(found != values.end() ? found->second : sql_timestamp(0));
        }
        return row;
    }
    ~PlanDifferential() override { sql_parse_state() = {}; }

    /// Fills the tables anew for each block of 20 seeds, from the block's first seed, so that a failing seed runs
    /// again alone (TARV_PLAN_SEED=seed TARV_PLAN_QUERIES=1).
    void FillForSeed(uint32_t seed) {
        constexpr uint32_t kBlock = 20;
        if (filledBlock == seed - seed % kBlock) return;
        filledBlock = seed - seed % kBlock;
        std::mt19937 random(*filledBlock);
        Fill(random);
    }

    /// Fills the tables anew; `most_rows` bounds each company's customers and the salespeople.
    void Fill(std::mt19937& random, int32_t most_rows = std::numeric_limits<int32_t>::max()) {
        auto pick = [&](int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(random); };
        auto rows = [&](int32_t n) { return std::min(pick(n), most_rows); };
        sqlite.execute("DELETE FROM tccom001; DELETE FROM tccom001_all; DELETE FROM tccom002;");
        for (int32_t company : kCompanies) {
            std::vector<SQLRow> customers;
            for (int32_t row = 0, count = company == kCompany ? rows(7) : rows(4); row < count; ++row) {
                std::string cuno = "c" + std::to_string(row);
                int32_t kind = pick(5);
                double limit = pick(10) / 2.0;
                std::string name = kNames[pick(4)];
                int32_t since = kFirstDay + pick(400);
                int64_t seen = kFirstSecond + pick(100000) * int64_t{37};
                customers.push_back(Stored("tccom001", {{"cuno", sql_string(cuno)},
                                                        {"kind", sql_integer(kind)},
                                                        {"limit", sql_real(limit)},
                                                        {"name", sql_string(name)},
                                                        {"since", sql_date(since)},
                                                        {"seen", sql_timestamp(seen)}}));
                auto values = [&](const std::string& code, const std::string& named) {
                    return "('" + code + "', " + std::to_string(kind) + ", " + canonical_real(limit) + ", '" + named +
                           "', " + std::to_string(seen) + ", " + std::to_string(since) + ", 0, " +
                           std::to_string(company) + ")";
                };
                if (company == kCompany) sqlite.execute("INSERT INTO tccom001 VALUES" + values(cuno, name));
                // A union of the companies' reads delivers its strings in the type of its columns, CHAR(6) and
                // CHAR(30), as they are stored.
                std::string all = "INSERT INTO tccom001_all VALUES";
                all += values(padded(cuno, kCodeLength), padded(name, kNameLength));
                sqlite.execute(all);
            }
            fetches.rows[{"tccom001", company}] = std::move(customers);
        }
        std::vector<SQLRow> salespeople;
        descriptions.clear();
        for (int32_t row = 0, count = rows(5); row < count; ++row) {
            std::string name = kNames[pick(4)];
            std::string note = kNames[pick(4)];
            std::string srep = "s" + std::to_string(row);
            salespeople.push_back(Stored(
                "tccom002", {{"name", sql_string(name)}, {"note", sql_string(note)}, {"srep", sql_string(srep)}}));
            std::string columns = "name, note, srep, rcd_utc, compnr";
            std::string values = "'" + name + "', '" + note + "', '" + srep + "', 0, " + std::to_string(kCompany);
            // Some descriptions are the same in two languages, or empty in one.
            std::vector<std::string>& texts = descriptions.emplace_back();
            for (int32_t n = 0; n < languages; ++n) {
                texts.push_back(pick(6) == 0 ? ""
                                             : kNames[pick(4)] + std::string(n == 0 || pick(2) ? "" : "_") +
                                                   (pick(2) ? "" : std::string(kLanguageCodes[n]).substr(0, 2)));
                columns += ", desc_" + std::to_string(n);
                values += ", '" + texts.back() + "'";
            }
            sqlite.execute("INSERT INTO tccom002(" + columns + ") VALUES(" + values + ")");
        }
        fetches.rows[{"tccom002", kCompany}] = std::move(salespeople);
    }

    /// A table of the statement; `three_companies` restricts it to the companies of kCompanies, as a condition on
    /// its company number does.
    SQLPTTableReferencePtr Leaf(SQLVTreeData& statement, const std::string& table, const std::string& alias,
                                bool three_companies = false) {
        auto node = std::make_unique<SQLVTTable>(table, alias);
        statement.AddTable(*node);
        statement.NewTableParameter(*node);
        if (three_companies) {
            auto companies = std::make_shared<SQLVTCompnrSet>();
            for (int32_t company : kCompanies) companies->Add(company);
            node->RestrictCompnrSet(std::move(companies));
        }
        return std::make_unique<SQLPTTable>(std::move(node), false);
    }

    /// Parses a statement text in the flags given, for the tree data given.
    using Parser = std::function<SQLVTNodePtr(const std::string& text, uint32_t flags, SQLVTreeData& data)>;

    /// A query as SQLite and the statement language of its parse mode write it, for a test that runs it elsewhere.
    struct QueryTexts {
        std::string sql;
        std::string text;
        bool ordered = false;
        /// The error that the engine must raise, or empty.
        std::string refused;
        /// The data language that the statement runs in; -1 without data languages.
        int32_t language = -1;
    };

    static std::vector<std::string> rows_of(SQLRowSource& tree) {
        prepare_tree(tree);
        std::vector<std::string> rows;
        for (const SQLRow& row : run_tree(tree)) {
            std::string text;
            for (const SQLValueStore& value : row) text += canonical(value) + "|";
            rows.push_back(text);
        }
        return rows;
    }

    /// Builds, prepares and runs one query; an empty text when both sides agree. With `parse`, the plan that runs is
    /// the one that `parse` makes of the query's text in the statement language, and the one built is dropped. With
    /// `texts`, the query is only written there, as the statement text that `parse` would get.
    std::string RunOne(uint32_t seed, bool ansi, int32_t nesting = -1, const Parser& parse = nullptr,
                       QueryTexts* texts = nullptr) {
        Generator g(seed, ansi);
        if (languages > 0) {
            g.languages = languages;
            g.language = g.Pick(languages);
        }
        SQLVTreeData statement;
        g.leaf = [&](const std::string& table, const std::string& alias) { return Leaf(statement, table, alias); };
        sql_parse_state() = {.flags = ansi ? int32_t{kParseAnsi} : 0, .tree_data = &statement, .subquery_level = 1};

        auto from = std::make_unique<SQLVTMultiJoin>();
        std::string sql_from;
        std::string text_from;
        int32_t shape = nesting >= 0 ? 0 : g.Pick(4);
        // Now and then the built plan reads the customers for three companies, against SQLite's table of all three.
        // A statement text names its companies by a condition on the company number, which comes with the WHERE
        // clause's company restrictions.
        bool three = parse == nullptr && texts == nullptr && nesting < 0 && g.Chance(20);
        std::string customers = three ? "tccom001_all a" : "tccom001 a";
        if (shape == 3) {
            // A derived table over the customers: the FROM clause sees only its select list, under its own name.
            g.AddTableColumns("a", "tccom001");
            Cond inner_where;
            if (g.Chance(50)) inner_where = g.Condition(1);
            auto inner_from = std::make_unique<SQLVTMultiJoin>();
            inner_from->AddTable(Leaf(statement, "tccom001", "a", three), false);
            auto inner_list = std::make_unique<SQLVTSelectList>();
            for (const char* column : {"cuno", "kind", "limit", "name"})
                inner_list->Add(std::make_unique<SQLVTSelectItem>(
                    SQLVTIdentifierName{.text = std::string("a.") + column, .qualifier = "a", .column = column},
                    std::nullopt, std::nullopt));
            sql_from = "(SELECT a.cuno AS cuno, a.kind AS kind, a.\"limit\" AS \"limit\", a.name AS name FROM " +
                       customers + (inner_where.plan ? " WHERE " + inner_where.sql : "") + ") d";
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
            from->AddTable(Leaf(statement, "tccom001", "a", three), false);
            g.AddTableColumns("a", "tccom001");
            sql_from = customers;
            text_from = "tccom001 a";
        } else {
            static const char* kJoins[] = {"INNER JOIN", "LEFT OUTER JOIN", "RIGHT OUTER JOIN", "FULL OUTER JOIN"};
            int32_t type = shape == 1 ? 0 : g.Pick(4);
            g.AddTableColumns("a", "tccom001");
            g.AddTableColumns("b", "tccom002");
            if (shape == 1) {
                from->AddTable(Leaf(statement, "tccom001", "a", three), false);
                from->AddTable(Leaf(statement, "tccom002", "b"), false);
                sql_from = customers + ", tccom002 b";
                text_from = "tccom001 a, tccom002 b";
            } else {
                Cond on =
                    g.Chance(70)
                        ? Cond{std::make_unique<SQLVTSCComparison>(one(identifier("a.name")), SQLVTSCComparison::kEqual,
                                                                   one(identifier("b.name"))),
                               "a.name = b.name", "a.name = b.name"}
                        : g.Comparison();
                from->AddTable(std::make_unique<SQLPTJoin>(type, Leaf(statement, "tccom001", "a", three),
                                                           Leaf(statement, "tccom002", "b"), std::move(on.plan)),
                               false);
                sql_from = customers + " " + kJoins[type] + " tccom002 b ON " + on.sql;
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
        // How ORDER BY may name each output column: a qualified column name or an alias, as the plan, SQLite and the
        // statement text write it; empty where only its number can.
        struct OutputName {
            SQLVTIdentifierName name;
            std::string sql;
            std::string text;
        };
        std::vector<OutputName> output_names;
        SQLVTSCSearchCondPtr having;
        if (grouped) {
            const Column& key = g.AnyColumn();
            bool with_key = g.Chance(60);
            if (with_key) {
                group_by = std::make_unique<SQLVTGroupByList>();
                group_by->push_back(std::make_unique<SQLVTSCIdentifier>(
                    std::make_unique<SQLVTSCIdentifier::String>(key.qualifier + "." + key.name)));
                // GROUP BY names a column: a multi-language one in the statement's language.
                Value key_value = key.multi_language ? Value{identifier(key.qualifier + "." + key.name), key.sql,
                                                             key.kind, key.qualifier + "." + key.name, &key}
                                                     : g.ColumnValue(key);
                sql_group = " GROUP BY " + key.sql;
                text_group = " GROUP BY " + key_value.text;
                list->Add(std::make_unique<SQLVTSelectItem>(std::move(key_value.plan), std::nullopt, std::nullopt));
                sql_list = key.sql;
                text_list = key_value.text;
                output_names.emplace_back();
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
                    sql = std::string(kFunctions[code]) + "(" + (code == 3 ? "1.0 * " : "") + value.sql + ")";
                    text = std::string(kFunctions[code]) + "(" + value.text + ")";
                }
                std::optional<std::string> alias;
                output_names.emplace_back();
                if (g.Chance(40)) {
                    alias = "f" + std::to_string(outputs + 1);
                    sql += " AS " + *alias;
                    text += " AS " + *alias;
                    output_names.back() = {SQLVTIdentifierName{.text = *alias, .column = *alias}, *alias, *alias};
                }
                list->Add(std::make_unique<SQLVTSelectItem>(std::move(function), std::nullopt, std::move(alias)));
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
                output_names.emplace_back();
                if (value.column != nullptr && g.Chance(50)) {
                    // A column item, which keeps the column's name.
                    const Column& column = *value.column;
                    SQLVTIdentifierName name{.text = column.qualifier + "." + column.name,
                                             .qualifier = column.qualifier,
                                             .column = column.name};
                    output_names.back() = {name, column.sql, name.text};
                    list->Add(std::make_unique<SQLVTSelectItem>(name, std::nullopt, std::nullopt));
                } else {
                    // A computed string compares as a stored one does, trailing blanks ignored, in DISTINCT and
                    // UNION too.
                    if (value.kind == Kind::kString && value.column == nullptr)
                        value.sql = "(" + value.sql + " COLLATE RTRIM)";
                    std::optional<std::string> alias;
                    if (g.Chance(30)) {
                        alias = "e" + std::to_string(outputs + 1);
                        value.sql += " AS " + *alias;
                        value.text += " AS " + *alias;
                        output_names.back() = {SQLVTIdentifierName{.text = *alias, .column = *alias}, *alias, *alias};
                    }
                    list->Add(std::make_unique<SQLVTSelectItem>(std::move(value.plan), std::nullopt, std::move(alias)));
                }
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
                static const char* const kTexts[] = {"u.name", "u.note", "u.srep", "u.desc"};
                Value value = kind == Kind::kString && g.Chance(70)
                                  ? Value{identifier(kTexts[g.Pick(languages > 0 ? 4 : 3)]), "", kind, ""}
                                  : g.Constant(kind);
                // A union keeps a multi-language column whole, which a program cannot fetch: its text is named.
                if (value.plan && value.sql.empty() &&
                    static_cast<SQLVTSCIdentifier&>(*value.plan).GetText() == "u.desc")
                    value = g.ColumnValue(
                        {"u", "desc", "u.desc_" + std::to_string(g.language), Kind::kString, false, true}, true);
                if (value.sql.empty()) value.sql = value.text = static_cast<SQLVTSCIdentifier&>(*value.plan).GetText();
                // The right side repeats the left side's alias, which leaves the union's column unnamed all the same.
                std::optional<std::string> alias;
                const OutputName& named = output_names[n];
                if (!named.sql.empty() && named.name.qualifier.empty()) {
                    alias = named.sql;
                    value.sql += " AS " + named.sql;
                    value.text += " AS " + named.sql;
                }
                right_sql += (n ? ", " : "") + value.sql;
                right_text += (n ? ", " : "") + value.text;
                right_list->Add(
                    std::make_unique<SQLVTSelectItem>(std::move(value.plan), std::nullopt, std::move(alias)));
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
        // The error that the engine must raise where it refuses what SQLite runs.
        std::string refused;
        if (g.Chance(50)) {
            order = std::make_unique<SQLVTSortSpecList>();
            for (int32_t column = 1; column <= outputs; ++column) {
                bool descending = g.Chance(50);
                const OutputName& named = output_names[static_cast<size_t>(column - 1)];
                bool by_name =
                    !named.sql.empty() && (union_right == nullptr || named.name.qualifier.empty()) && g.Chance(70);
                // A union's result columns have no names (SQLite takes the left query's): there a name is refused.
                if (by_name && union_right != nullptr) refused = "42I23";
                if (by_name)
                    order->Add(std::make_unique<SQLVTSortSpec>(named.name, descending ? 1 : 0));
                else
                    order->Add(std::make_unique<SQLVTSortSpec>(column, descending ? 1 : 0, nullptr));
                std::string direction = descending ? " DESC" : " ASC";
                std::string head = column > 1 ? ", " : " ORDER BY ";
                // The engine puts NULL after every value and then applies the direction.
                sql_order += head + (by_name ? named.sql : std::to_string(column)) + direction +
                             (descending ? " NULLS FIRST" : " NULLS LAST");
                text_order += head + (by_name ? named.text : std::to_string(column)) + direction;
            }
        }

        std::string sql = std::string("SELECT ") + (distinct ? "DISTINCT " : "") + sql_list + " FROM " + sql_from +
                          (where.plan ? " WHERE " + where.sql : "") + sql_group + sql_union + sql_order;
        std::string text = std::string("SELECT ") + (distinct ? "DISTINCT " : "") + text_list + " FROM " + text_from +
                           (where.plan ? " WHERE " + where.text : "") + text_group + text_union + text_order;
        if (texts != nullptr) {
            *texts = {sql, text, order != nullptr, refused, languages > 0 ? g.language : -1};
            return "";
        }
        if (parse) sql += "\ntext: " + text;
        std::string dump;
        std::vector<std::string> found;
        std::vector<std::string> judged;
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
            if (simplifyTwice) {
                tree.reset(tree.release()->Simplify(nullptr));
                const std::string once = dump_text([&] { tree->PrintColumnDescriptors(); });
                tree.reset(tree.release()->Simplify(nullptr));
                const std::string twice = dump_text([&] { tree->PrintColumnDescriptors(); });
                if (once != twice)
                    return "a second simplification changed the tree\nSQL: " + sql + "\nonce:\n" + once + "twice:\n" +
                           twice;
            }
            if (simplify) tree = simplified(std::move(tree));
            found = rows_of(*tree);
            if (judgeByPlainTree) {
                std::unique_ptr<SQLRowSource> plain = plan->CreateRS(context());
                plain->Accept(lookup);
                judged = rows_of(*plain);
            }
        } catch (const SQLException& error) {
            if (!refused.empty() && error.GetSQLState() == refused) return "";
            // The engine may meet an INTEGER out of range that SQLite's evaluation passes by, as in a bound of
            // BETWEEN that no row needs; where SQLite meets one, the engine must.
            if (std::string_view(error.GetSQLState()) == "22003" && sql.find("w32(") != std::string::npos) return "";
            return "engine: " + std::string(error.GetSQLState()) + " " + error.GetMessage() + "\nSQL: " + sql + "\n" +
                   dump;
        }
        if (!refused.empty()) return "engine: no " + refused + " for\nSQL: " + sql + "\n" + dump;
        std::vector<std::string> expected = std::move(judged);
        if (!judgeByPlainTree) {
            // Where SQLite meets an INTEGER out of range that the engine did not, as in a column that nobody reads,
            // the rows are those of the query whatever the value.
            judge_integers_checked = !OutOfRange(sql);
            for (const SqliteRow& row : sqlite.query(sql.substr(0, sql.find('\n')))) {
                std::string text;
                for (const SqliteValue& value : row) text += canonical(value) + "|";
                expected.push_back(text);
            }
            judge_integers_checked = true;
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

    /// Whether SQLite stops the query (its first line) because an INTEGER leaves 32 bits.
    bool OutOfRange(const std::string& sql) {
        try {
            sqlite.count(sql.substr(0, sql.find('\n')));
        } catch (const SqliteError& error) {
            return std::string_view(error.what()).find("Numeric value out of range") != std::string_view::npos;
        }
        return false;
    }

    SqliteDatabase sqlite;
};

}  // namespace tarv::test::differential
