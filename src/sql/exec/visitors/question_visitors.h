// The visitors that answer the optimiser's and the executor's questions about a tree.
#pragma once

#include <cstdint>
#include <vector>

#include "sql/exec/expressions/value_expr.h"
#include "sql/exec/tree_lists.h"
#include "sql/exec/visitor.h"

namespace tarv {

class SQLDatabaseInstance;
class SQLRSSCSearchCond;
class SQLParameter;

/// 1 while nothing found depends on a column of the block where the walk started or of a block around it, or on
/// a statement parameter: the value can be computed once.
class SQLIsConstantVisitor : public SQLVisitor {
public:
    int32_t GetResult() const { return result; }

    void Visit(SQLRSFetch& node) override;
    void Visit(SQLRSSCColumnRef& node) override;
    void Visit(SQLRSSCParameterRef& node) override;
    using SQLVisitor::Visit;

private:
    int32_t result = 1;
};

/// True while what was walked is the same for the whole execution of the statement: no column of any block or
/// table, no parameter, no subquery, nothing read from the environment (texts, data languages) and no function
/// but the operators, CASE, CAST, EXTRACT, UPPER, LOWER, SUBSTRING and TRIM over constants. Such a condition can
/// be decided once an execution.
class SQLIsFixedVisitor : public SQLVisitor {
public:
    bool GetResult() const { return fixed; }

    void Visit(SQLRowSource&) override { fixed = false; }
    void Visit(SQLRSSCExists&) override { fixed = false; }
    void Visit(SQLRSSCInSubquery&) override { fixed = false; }
    void Visit(SQLRSSCIndexing&) override { fixed = false; }
    void Visit(SQLRSSCFunction&) override { fixed = false; }
    void Visit(SQLRSSCReinterpretCast&) override { fixed = false; }
    void Visit(SQLRSSCColumnRef&) override { fixed = false; }
    void Visit(SQLRSSCParameterRef&) override { fixed = false; }
    void Visit(SQLRSSCScalarSubquery&) override { fixed = false; }
    void Visit(SQLRSSCTextContent&) override { fixed = false; }
    void Visit(SQLRSSCPTFunc&) override { fixed = false; }
    void Visit(SQLRSSCMLOneLang&) override { fixed = false; }
    void Visit(SQLRSSCMLLangOf&) override { fixed = false; }
    void Visit(SQLRSSCMLCheckInLang&) override { fixed = false; }
    /// A subquery is not fixed whatever it reads, and is not entered.
    int32_t EnterSubquery() override { return 1; }
    using SQLVisitor::Visit;

private:
    bool fixed = true;
};

/// Whether `condition` is the same for the whole execution, as SQLIsFixedVisitor decides it.
bool sql_is_fixed(SQLRSSCSearchCond& condition);

/// 1 when something depends on the current row of the block where the walk started or of a block around it.
/// Parameters are not variable.
class SQLIsVariableVisitor : public SQLVisitor {
public:
    int32_t GetResult() const { return result; }

    void Visit(SQLRSFetch& node) override;
    void Visit(SQLRSSCColumnRef& node) override;
    /// A cloner: its template is walked.
    void Visit(SQLRSCloner& node) override;
    using SQLVisitor::Visit;

private:
    int32_t result = 0;
};

/// The statement parameters of a tree in walk order, duplicates included; the list owns none.
class SQLGetParametersVisitor : public SQLVisitor {
public:
    const pSQLParameterList& GetParameters() const { return parameters; }

    void Visit(SQLRSFetch& node) override;
    void Visit(SQLRSSCParameterRef& node) override;
    using SQLVisitor::Visit;

private:
    pSQLParameterList parameters;
};

/// 1 while everything found that reads data reads it from the given instance.
class SQLOperatesOnThisDBInstanceVisitor : public SQLVisitor {
public:
    /// The visitor keeps a reference to `instance`.
    explicit SQLOperatesOnThisDBInstanceVisitor(const SQLDatabaseInstance& instance) : instance(instance) {}
    explicit SQLOperatesOnThisDBInstanceVisitor(SQLDatabaseInstance&&) = delete;

    int32_t GetResult() const { return result; }

    void Visit(SQLRSFetch& node) override;
    /// A cloner: 0.
    void Visit(SQLRSCloner& node) override;
    /// Text content reads the text table, which must lie on the instance too.
    void Visit(SQLRSSCTextContent& node) override;
    using SQLVisitor::Visit;

private:
    const SQLDatabaseInstance& instance;
    int32_t result = 1;
};

/// The one instance that every fetch leaf of a tree reads from: while `IsSingle` holds, `GetInstance` is it (null
/// when the tree has no leaf). The instance belongs to a leaf.
class SQLGetDBInstanceVisitor : public SQLVisitor {
public:
    int32_t IsSingle() const { return single; }
    const SQLDatabaseInstance* GetInstance() const { return instance; }

    void Visit(SQLRSFetch& node) override;
    /// A cloner: no single instance.
    void Visit(SQLRSCloner& node) override;
    using SQLVisitor::Visit;

private:
    int32_t single = 1;
    bool taken = false;
    const SQLDatabaseInstance* instance = nullptr;
};

/// The sub-expressions of a value expression that can yield NULL, in walk order. It enters neither the operands of
/// CASE nor scalar subqueries; EXISTS and IN subqueries walk themselves.
class SQLGetNullGeneratorsVisitor : public SQLVisitor {
public:
    const std::vector<const SQLRSSCValueExpr*>& GetGenerators() const { return generators; }

    int32_t WantsCaseOperands() override { return 0; }
    /// A multi-language value is NULL in every language or in none, where its row is missing; what a function reads
    /// of it is the generator.
    int32_t WantsMLOperands() override { return 0; }
    int32_t EnterSubquery() override { return 1; }
    void Visit(SQLRSSCColumnRef& node) override;
    void Visit(SQLRSSCMLOneLang& node) override;
    void Visit(SQLRSSCMLLangOf& node) override;
    void Visit(SQLRSSCMLCheckInLang& node) override;
    void Visit(SQLRSSCParameterRef& node) override;
    void Visit(SQLRSSCIndexing& node) override;
    void Visit(SQLRSSCScalarSubquery& node) override;
    void Visit(SQLRSSCCase& node) override;
    using SQLVisitor::Visit;

private:
    std::vector<const SQLRSSCValueExpr*> generators;
};

}  // namespace tarv
