// The visitors that answer the optimiser's and the executor's questions about a tree.
#pragma once

#include <cstdint>
#include <vector>

#include "sql/exec/expressions/value_expr.h"
#include "sql/exec/tree_lists.h"
#include "sql/exec/visitor.h"

namespace tarv {

class SQLDatabaseInstance;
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
