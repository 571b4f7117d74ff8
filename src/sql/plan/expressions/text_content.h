// text_content(column [, language]): the text whose number a DB.TEXT column holds, from the text table.
#pragma once

#include <memory>

#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/value_expr.h"

namespace tarv {

class SQLVTTable;

/// Name resolution checks the column, keeps a reference to it (the text reference) and to its table, and finds
/// the table's company-number column when the innermost scope selects it. The evaluable counterpart reads the
/// texts of the table's one company, or, when the table is read for several, of the company each row names.
class SQLVTSCTextContent : public SQLVTSCValueExpr {
public:
    /// `language` may be null: the user's language when the evaluable counterpart is made.
    SQLVTSCTextContent(std::unique_ptr<SQLVTSCIdentifier> column, std::unique_ptr<SQLVTSCStringConst> language);
    ~SQLVTSCTextContent() override;

    /// Null before resolution.
    const SQLVTSCValueExpr* GetTextReference() const { return text_reference.get(); }
    /// Null unless resolution found the table's company-number column in scope.
    const SQLVTSCValueExpr* GetCompnrColumn() const { return compnr_column.get(); }
    const SQLVTTable* GetTable() const { return table; }

    /// Casts the text reference to INTEGER and answers itself; the requested type is not looked at.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    /// A copy in the same state: the written column before resolution, else the copied references and the same
    /// table.
    SQLVTSCValueExprPtr Clone() const override;
    /// The text of the table's company, or of the company of each row (42I87 when the table is read for several
    /// companies and its company-number column is not in scope).
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_STRING); }
    /// TextContent(identifier or text reference, Language: ..., CompnrColumnRef: ...).
    void Dump() const override;
    /// Never received: stops the engine.
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// Answers itself; 42I03, 42I10, 42T29, 42I50, 42T28 or 42I87 for a column or language that does not qualify.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                     uint32_t flags, const SQLWhereUsedHook* hook, int32_t in_expression) override;
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsTextContent(*this); }
    bool EqualsTextContent(const SQLVTSCTextContent& other) const override;
    /// 42T29 when the text reference cannot be an INTEGER.
    void CheckTypes() override;
    /// 42I87 when the text reference is an array.
    void CheckArrayUse() override;

private:
    int32_t CompanyOfTable(bool& multi_company) const;

    std::unique_ptr<SQLVTSCIdentifier> column;
    std::unique_ptr<SQLVTSCStringConst> language;
    SQLVTSCValueExprPtr text_reference;
    SQLVTTable* table = nullptr;
    SQLVTSCValueExprPtr compnr_column;
};

}  // namespace tarv
