// enum_description(column [, language]): the description of the enumeration value that a DB.ENUM column holds.
#pragma once

#include <memory>

#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/value_expr.h"

namespace tarv {

/// Lives only until names are resolved: resolution looks the column and its domain up and puts in its place a
/// simple CASE that maps each value of the domain to its description in the language (the user's when none is
/// given, else language '2' when the domain has none in it), taken from the data dictionary at that moment. Without
/// any description the CASE is always NULL, of type STRING.
class SQLVTSCEnumDescription : public SQLVTSCValueExpr {
public:
    /// `language` may be null: the user's language.
    SQLVTSCEnumDescription(std::unique_ptr<SQLVTSCIdentifier> column, std::unique_ptr<SQLVTSCStringConst> language);

    /// Itself; the requested type is not looked at.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    /// The same written column and language.
    SQLVTSCValueExprPtr Clone() const override;
    /// Never received: the expression does not survive name resolution.
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_STRING); }
    /// EnumDescription(identifier, Language: language or <default>).
    void Dump() const override;
    /// Never received: stops the engine.
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// The replacing CASE; 42I03, 42I86, 42I10, 42I50 or 42T28 for a column that does not qualify.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                     uint32_t flags, const SQLWhereUsedHook* hook, int32_t in_expression) override;
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsEnumDescription(*this); }
    /// Equal identifiers, and both languages absent or equal.
    bool EqualsEnumDescription(const SQLVTSCEnumDescription& other) const override;

private:
    std::unique_ptr<SQLVTSCIdentifier> column;
    std::unique_ptr<SQLVTSCStringConst> language;
};

}  // namespace tarv
