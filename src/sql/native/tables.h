// The FROM clause of the native statement model: base tables, joins and derived tables, each named by a generated
// alias whose number the print context hands out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql/native/dictionary.h"
#include "sql/native/printing.h"
#include "sql/native/value_expr.h"

namespace tarv {

class SQLRSNatSearchCond;
using SQLRSNatSearchCondPtr = std::shared_ptr<SQLRSNatSearchCond>;

/// What printing asks of the database. The runtime's answers come from the bound in-process library and stop the
/// engine while none is bound; a driver installs its own.
class SQLNatServerQuestions {
public:
    virtual ~SQLNatServerQuestions() = default;
    /// A join without condition is written INNER JOIN ... ON 1=1.
    virtual int32_t NoCrossJoin() const;
    /// Raw columns of different lengths may meet in a union.
    virtual int32_t UnionMixedRawLengths() const;
    /// A set function may take a select-list expression that holds a scalar subquery.
    virtual int32_t SubqueryInSetFunction() const;
    /// No query may be read as a derived table.
    virtual int32_t NoDerivedTables() const;
    virtual int32_t NoFullOuterJoin() const;
    /// IS NULL may be written only on column references.
    virtual int32_t IsNullColumnsOnly() const;
    /// The text of the database's one-row table, usable after FROM.
    virtual std::string SingleRowTable() const;
};

/// The questions in force; `questions` must outlive its use, and null restores the runtime's.
const SQLNatServerQuestions& sql_nat_server_questions();
void sql_nat_set_server_questions(const SQLNatServerQuestions* questions);

/// A generated alias: its prefix and the number that the print context gives this object.
class SQLRSNatAlias {
public:
    SQLRSNatAlias() = default;
    explicit SQLRSNatAlias(const char* prefix) : prefix_(prefix) {}
    SQLRSNatAlias(const SQLRSNatAlias&) = delete;
    SQLRSNatAlias& operator=(const SQLRSNatAlias&) = delete;
    virtual ~SQLRSNatAlias() = default;

    virtual void Print(Printer& printer, SQLRSNatPrintContext& context) const;

protected:
    const char* prefix_ = "a";
};

/// The alias of a base table: "t" and its number.
class SQLRSNatTableNameAlias : public SQLRSNatAlias {
public:
    SQLRSNatTableNameAlias() : SQLRSNatAlias("t") {}
};

/// The alias of a derived table: "d" and its number.
class SQLRSNatDerivedTableAlias : public SQLRSNatAlias {
public:
    SQLRSNatDerivedTableAlias() : SQLRSNatAlias("d") {}
};

class SQLRSNatTable {
public:
    virtual ~SQLRSNatTable() = default;
    /// Narrows the table to the data languages that a simplified tree reads.
    virtual void SimplifyTree(const SQLNatLanguageUsage& usage) = 0;
    virtual void Print(Printer& printer, SQLRSNatPrintContext& context) const;
};

using SQLRSNatTablePtr = std::shared_ptr<SQLRSNatTable>;
using SQLRSNatTableList = std::vector<SQLRSNatTablePtr>;

/// A base table: its DBMS name and alias, and one join of its text table for every further data language that its
/// multi-language columns read.
class SQLRSNatTableName : public SQLRSNatTable {
public:
    /// All data languages in the mask.
    SQLRSNatTableName();

    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& GetName() const { return name_; }
    void SetSchema(SQLNatTableSourcePtr schema) { schema_ = std::move(schema); }
    const SQLNatTableSourcePtr& GetSchema() const { return schema_; }
    /// Null when the table has no multi-language columns, and always in the runtime.
    void SetTextTable(const SQLNatTextTable* table) { textTable_ = table; }
    const SQLNatTextTable* GetTextTable() const { return textTable_; }

    uint64_t GetLanguageMask() const { return languageMask_; }
    const uint64_t* GetLanguageMaskAddress() const { return &languageMask_; }
    void SetLanguageMask(uint64_t mask) { languageMask_ = mask; }
    const SQLRSNatAlias& GetAlias() const { return alias_; }

    /// Keeps in the mask only the languages that some multi-language column of the schema is read in.
    void SimplifyTree(const SQLNatLanguageUsage& usage) override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    std::string name_;
    SQLNatTableSourcePtr schema_;
    const SQLNatTextTable* textTable_ = nullptr;
    uint64_t languageMask_;
    SQLRSNatTableNameAlias alias_;
};

enum SQLNatJoinKind : int32_t { kNatInnerJoin = 0, kNatLeftJoin = 1, kNatRightJoin = 2, kNatFullJoin = 3 };

/// Two tables joined. Joins nest without parentheses, but for a join on the right of a CROSS JOIN.
class SQLRSNatJoinedTable : public SQLRSNatTable {
public:
    /// `condition` may be null.
    SQLRSNatJoinedTable(int32_t kind, SQLRSNatTablePtr left, SQLRSNatTablePtr right, SQLRSNatSearchCondPtr condition)
        : kind_(kind), left_(std::move(left)), right_(std::move(right)), condition_(std::move(condition)) {}

    int32_t GetKind() const { return kind_; }
    const SQLRSNatTablePtr& GetLeft() const { return left_; }
    const SQLRSNatTablePtr& GetRight() const { return right_; }
    const SQLRSNatSearchCondPtr& GetCondition() const { return condition_; }

    /// Never called: only the table of a subquery that reads one base table is simplified.
    [[noreturn]] void SimplifyTree(const SQLNatLanguageUsage& usage) override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    int32_t kind_;
    SQLRSNatTablePtr left_;
    SQLRSNatTablePtr right_;
    SQLRSNatSearchCondPtr condition_;
};

/// A query in the FROM clause: "(" the query ") " and its alias. A dialect may print it otherwise.
class SQLRSNatDerivedTable : public SQLRSNatTable {
public:
    explicit SQLRSNatDerivedTable(SQLRSNatQueryPtr query) : query_(std::move(query)) {}

    const SQLRSNatQueryPtr& GetQuery() const { return query_; }
    const SQLRSNatAlias& GetAlias() const { return alias_; }

    [[noreturn]] void SimplifyTree(const SQLNatLanguageUsage& usage) override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    SQLRSNatQueryPtr query_;
    SQLRSNatDerivedTableAlias alias_;
};

}  // namespace tarv
