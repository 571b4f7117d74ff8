/*
 * Answers questions about row-source, condition and expression trees, each by one walk with a
 * small visitor. The nodes' Accept drives the walk, the visits change a flag or add to a list, and
 * the caller reads the outcome afterwards. Fetch leaves answer for themselves, some of them with
 * the current subquery depth.
 */
#include "sql/exec/visitors/question_visitors.h"

#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/case.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/indexing.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/expressions/text_content.h"
#include "sql/exec/rowsource/cloner.h"
#include "sql/exec/rowsource/fetch.h"

namespace tarv {

namespace {

/// A reference of the block where the walk started, or of a block around it.
bool reaches_start(const SQLRSSCColumnRef& node, const SQLVisitor& visitor) {
    // At depth 1, level 0 gives 1, a column of the subquery itself, which does not count; level -1
    // gives 0, a column of the starting block, which does.
    return node.GetNestingLevel() + visitor.GetDepth() <= 0;
}

}  // namespace

bool sql_is_fixed(SQLRSSCSearchCond& condition) {
    SQLIsFixedVisitor visitor;
    condition.Accept(visitor);
    return visitor.GetResult();
}

void SQLIsConstantVisitor::Visit(SQLRSFetch& node) {
    if (node.IsConstant(GetDepth()) == 0) result = 0;
}

void SQLIsConstantVisitor::Visit(SQLRSSCColumnRef& node) {
    if (reaches_start(node, *this)) result = 0;
}

// No depth test here: a parameter inside a subquery rules out a constant just as one outside does.
void SQLIsConstantVisitor::Visit(SQLRSSCParameterRef&) {
    result = 0;
}

void SQLIsVariableVisitor::Visit(SQLRSFetch& node) {
    if (node.IsVariable(GetDepth()) != 0) result = 1;
}

void SQLIsVariableVisitor::Visit(SQLRSSCColumnRef& node) {
    if (reaches_start(node, *this)) result = 1;
}

// The cloner does not walk its template, whose columns are those of the block it stands in.
void SQLIsVariableVisitor::Visit(SQLRSCloner& node) {
    node.GetInput().Accept(*this);
    // The input's Accept leaves its own entry on the row-source stack; it is removed here to
    // restore the count from before the walk.
    PopRowSource();
}

void SQLGetParametersVisitor::Visit(SQLRSFetch& node) {
    node.GetParameters(parameters);
}

// Parameters are listed per reference, so one that is used twice appears twice.
void SQLGetParametersVisitor::Visit(SQLRSSCParameterRef& node) {
    parameters.push_back(node.GetParameter());
}

void SQLOperatesOnThisDBInstanceVisitor::Visit(SQLRSFetch& node) {
    if (node.OperatesOnThisDBInstance(instance) == 0) result = 0;
}

// A cloner reads the tables of whichever companies its rows name, so it is never known to read from one instance.
void SQLOperatesOnThisDBInstanceVisitor::Visit(SQLRSCloner&) {
    result = 0;
}

void SQLOperatesOnThisDBInstanceVisitor::Visit(SQLRSSCTextContent& node) {
    if (node.IsOnDBInstance(&instance) == 0) result = 0;
}

// Clearing `single` is final, as the fetch visit returns at once when it is 0.
void SQLGetDBInstanceVisitor::Visit(SQLRSCloner&) {
    single = 0;
    instance = nullptr;
}

void SQLGetDBInstanceVisitor::Visit(SQLRSFetch& node) {
    if (single == 0) return;
    const SQLDatabaseInstance* found = node.GetDBInstance();
    // `taken` tells "no leaf seen yet" from "the first leaf had no instance", which a null
    // `instance` alone could not.
    if (!taken) {
        taken = true;
        instance = found;
        return;
    }
    // Leaves on A, A and B fail at the third; a null on either side fails too, even when both are
    // null.
    if (found == nullptr || instance == nullptr || !instance->IsSame(*found)) {
        single = 0;
        instance = nullptr;
    }
}

// The one conditional visit of this visitor: a column counts only at descriptor depth 1, while the
// node classes below are added whenever they are visited.
void SQLGetNullGeneratorsVisitor::Visit(SQLRSSCColumnRef& node) {
    if (node.GetDescriptor().depth == 1) generators.push_back(&node);
}

void SQLGetNullGeneratorsVisitor::Visit(SQLRSSCMLOneLang& node) {
    generators.push_back(&node);
}

void SQLGetNullGeneratorsVisitor::Visit(SQLRSSCMLLangOf& node) {
    generators.push_back(&node);
}

void SQLGetNullGeneratorsVisitor::Visit(SQLRSSCMLCheckInLang& node) {
    generators.push_back(&node);
}

void SQLGetNullGeneratorsVisitor::Visit(SQLRSSCParameterRef& node) {
    generators.push_back(&node);
}

void SQLGetNullGeneratorsVisitor::Visit(SQLRSSCIndexing& node) {
    generators.push_back(&node);
}

void SQLGetNullGeneratorsVisitor::Visit(SQLRSSCScalarSubquery& node) {
    generators.push_back(&node);
}

void SQLGetNullGeneratorsVisitor::Visit(SQLRSSCCase& node) {
    generators.push_back(&node);
}

// A fresh visitor starts at depth 0, so the block this expression stands in is the one that
// references are measured against.
int32_t SQLRSSCValueExpr::IsVariable() {
    SQLIsVariableVisitor visitor;
    Accept(visitor);
    return visitor.GetResult();
}

int32_t SQLRSSCValueExpr::IsConstant() {
    SQLIsConstantVisitor visitor;
    Accept(visitor);
    return visitor.GetResult();
}

}  // namespace tarv
