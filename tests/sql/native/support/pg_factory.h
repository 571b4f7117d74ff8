// A statement factory that writes the standard SQL that PostgreSQL takes, with its numbered parameter markers, so that
// the conversions can be judged by the database itself.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "sql/native/statement_factory.h"

namespace tarv::test {

/// A node printed as its parts in order: texts, value expressions and conditions.
using PgPart = std::variant<std::string, SQLRSNatValueExprPtr, SQLRSNatSearchCondPtr>;
using PgParts = std::vector<PgPart>;

/// The answers of a database like PostgreSQL, which a test may change; the one-row table is (SELECT 1).
class PgServerQuestions : public SQLNatServerQuestions {
public:
    // Fixed at 0, like the text of SingleRowTable: these two have no field behind them, so a test
    // changes them only by deriving a class.
    int32_t NoCrossJoin() const override { return 0; }
    // This answer and the four below read their field on each call, so a changed field counts from
    // the next question on.
    int32_t UnionMixedRawLengths() const override { return unionMixedRawLengths; }
    int32_t SubqueryInSetFunction() const override { return subqueryInSetFunction; }
    int32_t NoDerivedTables() const override { return noDerivedTables; }
    int32_t NoFullOuterJoin() const override { return noFullOuterJoin; }
    int32_t IsNullColumnsOnly() const override { return isNullColumnsOnly; }
    // Comes with its own parentheses, so it can stand where a table is named.
    std::string SingleRowTable() const override { return "(SELECT 1)"; }

    // Each field is the answer of the method of the same name. A test that sets noDerivedTables to
    // 1 makes NoDerivedTables answer 1 and leaves the other answers at 0.
    int32_t unionMixedRawLengths = 0;
    int32_t subqueryInSetFunction = 0;
    int32_t noDerivedTables = 0;
    int32_t noFullOuterJoin = 0;
    int32_t isNullColumnsOnly = 0;
};

/// "$n", n counted in the print context, so that the markers are numbered in the order of binding.
class PgParameterRef : public SQLRSNatParameterRef {
public:
    using SQLRSNatParameterRef::SQLRSNatParameterRef;
    // Printing also registers the node with the context, so it changes the context although the
    // method is const.
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;
};

// Its only own state is the list of calls, which grows until its owner clears it; nodes already
// returned do not depend on it. In calls an operation comes before those that the conversion of
// its operands brings to the same factory.
class PgStatementFactory : public SQLRSNatStatementFactory {
public:
    std::shared_ptr<SQLRSNatDerivedTable> createDerivedTable(SQLRSNatQueryPtr query) override;
    // Takes the bare bytes, without quotes; an empty view gives an empty literal.
    SQLRSNatValueExprPtr createStrConst(std::string_view bytes) override;
    // For this and the other two-operand operations, `l` is converted before `r`.
    SQLRSNatValueExprPtr createAdd(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& l,
                                   const SQLRSSCValueExpr& r) override;
    SQLRSNatValueExprPtr createSubtract(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& l,
                                        const SQLRSSCValueExpr& r) override;
    SQLRSNatValueExprPtr createMultiply(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& l,
                                        const SQLRSSCValueExpr& r) override;
    SQLRSNatValueExprPtr createDivide(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& l,
                                      const SQLRSSCValueExpr& r) override;
    SQLRSNatValueExprPtr createConcatenate(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& l,
                                           const SQLRSSCValueExpr& r) override;
    SQLRSNatValueExprPtr createModulo(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& l,
                                      const SQLRSSCValueExpr& r) override;
    // Integer, real, string and date targets are written; other types throw.
    SQLRSNatValueExprPtr createCast(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& operand,
                                    const SQLNatCastTarget& target) override;
    // `field` runs from 0 for the year to 5 for the second.
    SQLRSNatValueExprPtr createExtract(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& operand, int32_t field) override;
    // A nonzero `upper` folds to upper case, 0 to lower case.
    SQLRSNatValueExprPtr createFold(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& operand, int32_t upper) override;
    // Always throws, whatever the operands are.
    SQLRSNatValueExprPtr createConvertTZ(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& value,
                                         const SQLRSSCValueExpr& from, const SQLRSSCValueExpr& to) override;
    // `length` may be null, meaning the rest of the string.
    SQLRSNatValueExprPtr createSubstring(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& string,
                                         const SQLRSSCValueExpr& start, const SQLRSSCValueExpr* length) override;
    // `otherwise` may be null, and so may a clause's result; the first leaves out ELSE, the second
    // is written as NULL.
    SQLRSNatValueExprPtr createSimpleCase(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& operand,
                                          const SQLRSSCCase::WhenClauses& clauses,
                                          const SQLRSSCValueExpr* otherwise) override;
    // Each clause needs its condition here; results and `otherwise` may be null as in the simple
    // form.
    SQLRSNatValueExprPtr createSearchedCase(SQLRSNatScopeStack& s, const SQLRSSCCase::WhenClauses& clauses,
                                            const SQLRSSCValueExpr* otherwise) override;
    // Only the clauses' results are operands, and all of them must be set.
    SQLRSNatValueExprPtr createCoalesce(SQLRSNatScopeStack& s, const SQLRSSCCase::WhenClauses& operands) override;
    // `kind` is 0 for leading, 1 for trailing and 2 for both ends. A null `character` trims
    // blanks.
    SQLRSNatValueExprPtr createTrim(SQLRSNatScopeStack& s, int32_t kind, const SQLRSSCValueExpr* character,
                                    const SQLRSSCValueExpr& operand) override;
    // `function` is 0 to 4 for MIN, MAX, SUM, AVG and COUNT, each over one argument.
    SQLRSNatValueExprPtr createSetFuncSpec(SQLRSNatScopeStack& s, int32_t function,
                                           const SQLRSSCValueExpr& argument) override;
    // Seconds since the start of 1970 in UTC.
    SQLRSNatValueExprPtr createTimestampConst(SQLRSNatScopeStack& s, int64_t seconds) override;
    SQLRSNatValueExprPtr createIntervalDaysConst(SQLRSNatScopeStack& s, int32_t days) override;
    SQLRSNatValueExprPtr createIntervalSecondsConst(SQLRSNatScopeStack& s, int32_t seconds) override;
    // Any byte values are allowed, since they are written as hex digits; an empty view gives an
    // empty bytea.
    SQLRSNatValueExprPtr createRawConst(SQLRSNatScopeStack& s, std::string_view bytes) override;
    // The value goes into a parameter and not into the text, which holds just a marker for it.
    SQLRSNatValueExprPtr createValueParameterRef(SQLRSNatScopeStack& s, const SQLValueStore& value) override;
    // Level first, then column, which is also the order of the numbers noted in calls.
    SQLRSNatValueExprPtr createColumnParameterRef(SQLRSNatScopeStack& s, int32_t level, int32_t column,
                                                  ColumnDescriptor descriptor) override;
    // Refers to a parameter that the statement already has, unlike the two operations above, which
    // make a marker without one.
    SQLRSNatValueExprPtr createParameterRef(SQLRSNatScopeStack& s, SQLParameter& parameter) override;
    SQLRSNatSearchCondPtr createAnd(SQLRSNatScopeStack& s, const pSQLRSSCSearchCondList& members) override;
    SQLRSNatSearchCondPtr createOr(SQLRSNatScopeStack& s, const pSQLRSSCSearchCondList& members) override;
    SQLRSNatSearchCondPtr createNot(SQLRSNatScopeStack& s, const SQLRSSCSearchCond& negated) override;
    // Throws when a converted member on either side is split or compressed.
    SQLRSNatSearchCondPtr createComparison(SQLRSNatScopeStack& s, int32_t code, const pSQLRSSCValueExprList& left,
                                           const pSQLRSSCValueExprList& right) override;
    // Takes lists, but throws unless `value` has exactly one member.
    SQLRSNatSearchCondPtr createBetween(SQLRSNatScopeStack& s, const pSQLRSSCValueExprList& value,
                                        const pSQLRSSCValueExprList& lower,
                                        const pSQLRSSCValueExprList& upper) override;
    // The members are written in the order of `set`, without removing duplicates.
    SQLRSNatSearchCondPtr createInSet(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& value,
                                      const pSQLRSSCValueExprList& set) override;
    // Throws when no native subquery can be made of the row source. The source is taken by mutable
    // reference, unlike the expressions.
    SQLRSNatSearchCondPtr createInSubquery(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& value,
                                           SQLRowSource& subquery) override;
    // `escape` may be null, which leaves out the ESCAPE part.
    SQLRSNatSearchCondPtr createLike(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& value,
                                     const SQLRSSCValueExpr& pattern, const SQLRSSCValueExpr* escape) override;
    // Always throws, so a statement with such a condition cannot be written by this factory.
    SQLRSNatSearchCondPtr createRegexpLike(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& value,
                                           const SQLRSSCValueExpr& pattern) override;

    /// The calls made, by operation name, for tests that look at what reached the dialect.
    std::vector<std::string> calls;
};

}  // namespace tarv::test
