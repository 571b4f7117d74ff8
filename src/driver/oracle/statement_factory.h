// The Oracle dialect of native SQL: numbered markers, Oracle's functions and literals, concatenation and trimming that
// keep NULL as NULL, and the fixed-length character casts that give VARCHAR2 text back its trailing blanks.
#pragma once

#include <cstdint>
#include <memory>

#include "driver/agent/dialect_factory.h"
#include "sql/native/marker_factory.h"
#include "sql/wire/parameter.h"

namespace tarv::driver {

/// Hands out the string value of another parameter without its trailing blanks; the data is not copied.
class SQLTrimmedStringParameter final : public SQLParameter {
public:
    /// Declared as the wrapped parameter is, which a NULL value leaves the only word on its type.
    explicit SQLTrimmedStringParameter(SQLParameter& wrapped) : wrapped_(wrapped) {
        SetType(wrapped.GetType(), wrapped.GetStrLength(), wrapped.GetCount());
    }

    void GetData(const char*& data, int32_t& length) const override;
    SQLValueStore& GetValueStore() override;

private:
    SQLParameter& wrapped_;
    SQLValueStore trimmed_;
};

/// Prints ":n", n the markers printed before it plus one, and enters itself in the statement's bind list. It may own
/// the parameter it refers to.
class SQLRSOracleParameterRef final : public SQLRSNatParameterRef {
public:
    using SQLRSNatParameterRef::SQLRSNatParameterRef;
    SQLRSOracleParameterRef(std::unique_ptr<SQLParameter> owned);

    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    std::unique_ptr<SQLParameter> owned_;
};

class SQLRSOracleStatementFactory final
    : public SQLRSNatMarkerFactory<SQLRSOracleParameterRef, DialectStatementFactory> {
public:
    SQLRSOracleStatementFactory();

    /// The process's factory, made on first use and kept to the end.
    static SQLRSNatStatementFactory* Instance();

    SQLRSNatValueExprPtr createStrConst(std::string_view bytes) override;
    SQLRSNatValueExprPtr createSubtract(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                        const SQLRSSCValueExpr& right) override;
    SQLRSNatValueExprPtr createConcatenate(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                           const SQLRSSCValueExpr& right) override;
    SQLRSNatValueExprPtr createCast(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                    const SQLNatCastTarget& target) override;
    SQLRSNatValueExprPtr createExtract(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                       int32_t field) override;
    SQLRSNatValueExprPtr createSubstring(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& string,
                                         const SQLRSSCValueExpr& start, const SQLRSSCValueExpr* length) override;
    SQLRSNatValueExprPtr createTrim(SQLRSNatScopeStack& scopes, int32_t kind, const SQLRSSCValueExpr* character,
                                    const SQLRSSCValueExpr& operand) override;
    SQLRSNatValueExprPtr createSetFuncSpec(SQLRSNatScopeStack& scopes, int32_t function,
                                           const SQLRSSCValueExpr& argument) override;
    SQLRSNatValueExprPtr createIntervalSecondsConst(SQLRSNatScopeStack& scopes, int32_t seconds) override;
    SQLRSNatValueExprPtr createSimpleCase(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                          const SQLRSSCCase::WhenClauses& clauses,
                                          const SQLRSSCValueExpr* otherwise) override;
    SQLRSNatValueExprPtr createSearchedCase(SQLRSNatScopeStack& scopes, const SQLRSSCCase::WhenClauses& clauses,
                                            const SQLRSSCValueExpr* otherwise) override;
    SQLRSNatSearchCondPtr createComparison(SQLRSNatScopeStack& scopes, int32_t code, const pSQLRSSCValueExprList& left,
                                           const pSQLRSSCValueExprList& right) override;
    SQLRSNatSearchCondPtr createBetween(SQLRSNatScopeStack& scopes, const pSQLRSSCValueExprList& values,
                                        const pSQLRSSCValueExprList& low, const pSQLRSSCValueExprList& high) override;
    SQLRSNatSearchCondPtr createInSet(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                      const pSQLRSSCValueExprList& elements) override;
    SQLRSNatSearchCondPtr createInSubquery(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                           SQLRowSource& subquery) override;
    SQLRSNatSearchCondPtr createLike(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                     const SQLRSSCValueExpr& pattern, const SQLRSSCValueExpr* escape) override;
    SQLRSNatSearchCondPtr createRegexpLike(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                           const SQLRSSCValueExpr& pattern) override;

    /// The operand, cast to CHAR(n) (NCHAR(n) in the Unicode store) where it is a fixed-length string that the
    /// database holds without its trailing blanks.
    static SQLRSNatValueExprPtr oracle_cast_to_char(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand);

protected:
    SQLRSNatValueExprPtr string_operand(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand) override;
};

}  // namespace tarv::driver
