// Comparisons without trailing blanks: where one string operand of a condition may come out of Oracle without its
// trailing blanks, every operand is compared without them.
#include <string>

#include "driver/common/server_property.h"
#include "driver/oracle/statement_factory.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/case.h"
#include "sql/exec/expressions/cast.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/visitor.h"
#include "sql/native/case_exprs.h"
#include "sql/native/conversion.h"
#include "sql/native/predicates.h"
#include "sql/native/queries.h"
#include "sql/native/search_conds.h"
#include "sql/native/subquery.h"
#include "sql/native/value_expr.h"
#include "text/store_mode.h"

namespace tarv::driver {
namespace {

/// Whether an expression may lose its trailing blanks in Oracle's text.
class LosesBlanksVisitor final : public SQLVisitor {
public:
    int32_t GetResult() const { return result_; }

    int32_t WantsCastOperand() override { return 0; }
    void Visit(SQLRSProject& project) override {
        if (GetDepth() != 1 || project.GetProjection().empty()) return;
        LosesBlanksVisitor inner;
        project.GetProjection().front()->Accept(inner);
        if (inner.GetResult()) result_ = 1;
    }
    void Visit(SQLRSSCCast& cast) override {
        if (GetDepth() == 0 && cast.GetFixed() == 0) result_ = 1;
    }
    void Visit(SQLRSSCSubstr&) override {
        if (GetDepth() == 0) result_ = 1;
    }
    void Visit(SQLRSSCTrim&) override {
        if (GetDepth() == 0) result_ = 1;
    }
    void Visit(SQLRSSCColumnRef&) override {
        if (GetDepth() == 0 && dbs_properties().uses_varchar) result_ = 1;
    }
    using SQLVisitor::Visit;

private:
    int32_t result_ = 0;
};

bool loses_trailing_blanks(const SQLRSSCValueExpr& expression) {
    if (expression.GetColumnDescriptor().type != QUARL_STRING) return false;
    LosesBlanksVisitor visitor;
    const_cast<SQLRSSCValueExpr&>(expression).Accept(visitor);
    return visitor.GetResult() != 0;
}

bool is_plain_column(const SQLRSNatValueExpr& native) {
    return native.IsColumnRef() && !native.IsSplitOrCompressed() && !native.IsArrayColRef();
}

SQLRSNatValueExprPtr rtrim(SQLRSNatValueExprPtr native, bool nullable) {
    if (dbs_properties().uses_varchar && is_plain_column(*native)) return native;
    const bool unicode = TSSmbstore_mode_cached() == StoreMode::kUtfT;
    const char* pattern = unicode ? (nullable ? "COALESCE(RTRIM(%1),CASE WHEN %1 IS NULL THEN NULL ELSE N' ' END)"
                                              : "COALESCE(RTRIM(%1),N' ')")
                                  : (nullable ? "COALESCE(RTRIM(%1),CASE WHEN %1 IS NULL THEN NULL ELSE ' ' END)"
                                              : "COALESCE(RTRIM(%1),' ')");
    return std::make_shared<SQLRSNatPTFFFunc>(pattern, SQLRSNatValueExprList{std::move(native)});
}

SQLRSNatValueExprPtr comparison_operand(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand, bool trim,
                                        const char* word) {
    SQLRSNatValueExprPtr native = sql_nat_create_value_expr(operand, scopes);
    if (trim) {
        if (operand.IsColumnRef()) {
            if (is_plain_column(*native) && dbs_properties().uses_varchar) trim = false;
        } else if (operand.IsStringConst()) {
            std::string bytes(static_cast<const SQLRSSCConstant&>(operand).GetValue().GetBytes());
            while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
            native = SQLRSNatStatementFactory::Instance().createStrConst(bytes);
            trim = false;
        } else if (operand.IsParameterRef()) {
            SQLParameter* parameter = static_cast<const SQLRSSCParameterRef&>(operand).GetParameter();
            if (parameter) {
                native =
                    std::make_shared<SQLRSOracleParameterRef>(std::make_unique<SQLTrimmedStringParameter>(*parameter));
                trim = false;
            }
        }
    }
    if (native->IsSplitOrCompressed()) {
        throw SQLExUnsupported(std::string("Split or compressed column in ") + word + " not supported");
    }
    if (!trim) return native;
    return rtrim(std::move(native), operand.GetColumnDescriptor().nullable != kColumnNotNullable);
}

SQLRSNatValueExprPtr cast_result(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr* result) {
    return result ? SQLRSOracleStatementFactory::oracle_cast_to_char(scopes, *result) : nullptr;
}

/// Whether the first output column of a subquery's tree may lose its trailing blanks.
bool subquery_loses_trailing_blanks(SQLRowSource& subquery) {
    LosesBlanksVisitor visitor;
    visitor.WalkSubquery(subquery);
    return visitor.GetResult() != 0;
}

}  // namespace

SQLRSNatValueExprPtr SQLRSOracleStatementFactory::createSimpleCase(SQLRSNatScopeStack& scopes,
                                                                   const SQLRSSCValueExpr& operand,
                                                                   const SQLRSSCCase::WhenClauses& clauses,
                                                                   const SQLRSSCValueExpr* otherwise) {
    bool trim = loses_trailing_blanks(operand);
    for (const auto& clause : clauses) trim = trim || loses_trailing_blanks(*clause.when);
    SQLRSNatValueExprPtr native_operand = comparison_operand(scopes, operand, trim, "simple case");
    SQLRSNatValueExprPtr native_else = cast_result(scopes, otherwise);
    SQLRSNatValueExprList whens, results;
    for (const auto& clause : clauses) {
        whens.push_back(comparison_operand(scopes, *clause.when, trim, "simple case"));
        results.push_back(cast_result(scopes, clause.result.get()));
    }
    return std::make_shared<SQLRSNatSimpleCase>(std::move(native_operand), std::move(whens), std::move(results),
                                                std::move(native_else));
}

SQLRSNatValueExprPtr SQLRSOracleStatementFactory::createSearchedCase(SQLRSNatScopeStack& scopes,
                                                                     const SQLRSSCCase::WhenClauses& clauses,
                                                                     const SQLRSSCValueExpr* otherwise) {
    return searched_case(scopes, clauses, otherwise, cast_result);
}

SQLRSNatSearchCondPtr SQLRSOracleStatementFactory::createComparison(SQLRSNatScopeStack& scopes, int32_t code,
                                                                    const pSQLRSSCValueExprList& left,
                                                                    const pSQLRSSCValueExprList& right) {
    auto comparison = std::make_shared<SQLRSNatComparison>();
    comparison->SetOperator(code);
    for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
        const bool trim = loses_trailing_blanks(*left[i]) || loses_trailing_blanks(*right[i]);
        comparison->GetLeft().push_back(comparison_operand(scopes, *left[i], trim, "comparison"));
        comparison->GetRight().push_back(comparison_operand(scopes, *right[i], trim, "comparison"));
    }
    return comparison;
}

SQLRSNatSearchCondPtr SQLRSOracleStatementFactory::createBetween(SQLRSNatScopeStack& scopes,
                                                                 const pSQLRSSCValueExprList& values,
                                                                 const pSQLRSSCValueExprList& low,
                                                                 const pSQLRSSCValueExprList& high) {
    auto between = std::make_shared<SQLRSNatBetween>();
    for (size_t i = 0; i < values.size() && i < low.size() && i < high.size(); ++i) {
        const bool trim =
            loses_trailing_blanks(*values[i]) || loses_trailing_blanks(*low[i]) || loses_trailing_blanks(*high[i]);
        between->GetValues().push_back(comparison_operand(scopes, *values[i], trim, "between"));
        between->GetLow().push_back(comparison_operand(scopes, *low[i], trim, "between"));
        between->GetHigh().push_back(comparison_operand(scopes, *high[i], trim, "between"));
    }
    return between;
}

SQLRSNatSearchCondPtr SQLRSOracleStatementFactory::createInSet(SQLRSNatScopeStack& scopes,
                                                               const SQLRSSCValueExpr& value,
                                                               const pSQLRSSCValueExprList& elements) {
    bool trim = loses_trailing_blanks(value);
    for (size_t i = 0; i < elements.size() && !trim; ++i) trim = loses_trailing_blanks(*elements[i]);
    auto in_set = std::make_shared<SQLRSNatInSet>();
    in_set->SetValue(comparison_operand(scopes, value, trim, "IN-set"));
    for (const auto& element : elements)
        in_set->GetElements().push_back(comparison_operand(scopes, *element, trim, "IN-set"));
    return in_set;
}

SQLRSNatSearchCondPtr SQLRSOracleStatementFactory::createInSubquery(SQLRSNatScopeStack& scopes,
                                                                    const SQLRSSCValueExpr& value,
                                                                    SQLRowSource& subquery) {
    SQLRSNatValueExprPtr native_value = sql_nat_create_value_expr(value, scopes);
    if (native_value->IsSplitOrCompressed()) {
        throw SQLExUnsupported("Split or compressed column in in-subquery not supported");
    }
    const std::unique_ptr<SQLRSNatSubquery> native = sql_nat_create_subquery(subquery, &scopes);
    if (!native || !native->GetQuery()) throw SQLExUnsupported("In-subquery not supported");
    const bool trim = loses_trailing_blanks(value) || subquery_loses_trailing_blanks(subquery);
    const SQLRSNatSelectList& items = native->GetSelectList();
    if (!items.empty()) {
        if (items.front()->NumColumns() > 1) {
            throw SQLExUnsupported("Array column reference in scalar subquery not supported");
        }
        if (items.front()->IsSplitOrCompressed()) {
            throw SQLExUnsupported("Split or compressed column in scalar subquery not supported");
        }
    }
    const SQLRSNatQueryPtr& query = native->GetQuery();
    if (trim) {
        if (query->IsQueryExpr())
            throw SQLExUnsupported("Output columns on query expression (subquery) must be trimmed");
        native_value = rtrim(std::move(native_value), true);
        const SQLRSNatSelectListPtr& selected = static_cast<const SQLRSNatQuerySpec&>(*query).GetSelectList();
        if (selected && !selected->empty()) {
            SQLRSNatValueExprAlias& first = *selected->front();
            first.SetExpression(rtrim(first.GetExpression(), true));
        }
    }
    return std::make_shared<SQLRSNatInSubquery>(std::move(native_value), query);
}

}  // namespace tarv::driver
