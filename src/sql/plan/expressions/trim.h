// TRIM of a string.
#pragma once

#include <cstdint>

#include "sql/plan/expressions/value_expr.h"

namespace tarv {

/// Removes a trim character (SQLTrimSpec) from the start, the end or both ends of a STRING. Without a trim character
/// the evaluable trim decides what is removed.
class SQLVTSCTrim : public SQLVTSCValueExpr {
public:
    /// `trim_character` may be null.
    SQLVTSCTrim(int32_t trim_spec, SQLVTSCValueExprPtr trim_character, SQLVTSCValueExprPtr string)
        : trim_spec(trim_spec), trim_character(std::move(trim_character)), string(std::move(string)) {}

    int32_t GetTrimSpec() const { return trim_spec; }
    const SQLVTSCValueExpr* GetTrimCharacter() const { return trim_character.get(); }
    const SQLVTSCValueExpr& GetString() const { return *string; }

    /// Casts the trim character and the string to `type` with `promotion`, and answers itself.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    SQLVTSCValueExprPtr Clone() const override;
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    /// STRING; 42T30 for a trim character or a string that cannot be a STRING, the trim character first.
    void AddTypeFlags(SQLVTTypeFlags& flags) override;
    /// Trim(BOTHcharacter,string), NULL for no trim character.
    void Dump() const override;
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// The operands see multi-language columns in the statement language and may not be BLOB columns; a combined
    /// column raises 42I10.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                     uint32_t flags, const SQLWhereUsedHook* hook, int32_t in_expression) override;
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsTrim(*this); }
    /// The same mode, equal strings, and equal trim characters or none on either side.
    bool EqualsTrim(const SQLVTSCTrim& other) const override;
    void CheckTypes() override;
    /// 42I50 when an operand is an array.
    void CheckArrayUse() override;

private:
    int32_t trim_spec;
    SQLVTSCValueExprPtr trim_character;
    SQLVTSCValueExprPtr string;
};

}  // namespace tarv
