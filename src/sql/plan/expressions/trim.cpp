/*
 * Plan side of trimming a string: each operation is passed on to the optional trim character and
 * to the string, which must be present. Operands are resolved and cast in place, so the expression
 * itself stays where its owner put it. The STRING requirement is enforced when a parent asks for
 * the type set, not in the type check, and the evaluable counterpart receives the mode and both
 * operands.
 */
#include "sql/plan/expressions/trim.h"

#include "sql/base/names.h"
#include "sql/exec/expressions/trim.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/dump.h"

namespace tarv {

// Casts the trim character and the string to `type` with `promotion`, and answers itself.
SQLVTSCValueExprPtr SQLVTSCTrim::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) {
    if (trim_character != nullptr) sql_cast(trim_character, type, promotion);
    sql_cast(string, type, promotion);
    return self;
}

SQLVTSCValueExprPtr SQLVTSCTrim::Clone() const {
    SQLVTSCValueExprPtr character_copy = sql_clone(trim_character);
    return std::make_unique<SQLVTSCTrim>(trim_spec, std::move(character_copy), string->Clone());
}

SQLValueExprPtr SQLVTSCTrim::CreateRS(const SQLVTCreateRSContext& context) const {
    // An absent trim character is passed on as null. Separate locals fix the order in which the
    // operands are built, which the arguments of one call would leave open.
    SQLValueExprPtr character = trim_character != nullptr ? trim_character->CreateRS(context) : nullptr;
    SQLValueExprPtr source = string->CreateRS(context);
    return std::make_unique<SQLRSSCTrim>(trim_spec, std::move(character), std::move(source));
}

// STRING; 42T30 for a trim character or a string that cannot be a STRING, the trim character first.
void SQLVTSCTrim::AddTypeFlags(SQLVTTypeFlags& flags) {
    // Promotion is not considered: a set without the STRING bit is refused even if it holds other
    // types. The result type is added only once both operands have passed.
    if (trim_character != nullptr && !trim_character->GetTypeFlags().Contains(QUARL_STRING))
        RaiseSyntaxError("42T30", "Invalid type for trim character in trim operator. Expected type STRING");
    if (!string->GetTypeFlags().Contains(QUARL_STRING))
        RaiseSyntaxError("42T30", "Invalid type for operand of trim operator. Expected type STRING");
    flags.Add(QUARL_STRING);
}

// Trim(BOTHcharacter,string), NULL for no trim character.
void SQLVTSCTrim::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "Trim(" << sql_trim_spec_name(trim_spec);
    if (trim_character != nullptr) {
        trim_character->Dump();
    } else if (SQLLogger* log = sql_dump_log()) {
        *log << "NULL";
    }
    if (SQLLogger* log = sql_dump_log()) *log << ",";
    string->Dump();
    if (SQLLogger* log = sql_dump_log()) *log << ")";
}

void SQLVTSCTrim::MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) {
    if (trim_character != nullptr) trim_character->MapColumnIds(level, ranges);
    string->MapColumnIds(level, ranges);
}

// The operands see multi-language columns in the statement language and may not be BLOB columns; a combined
// column raises 42I10.
SQLVTSCValueExprPtr SQLVTSCTrim::ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                              uint32_t flags, const SQLWhereUsedHook* hook, int32_t) {
    // Only these two bits are cleared; the other flags of the caller reach the operands unchanged.
    const uint32_t operand_flags = flags & ~static_cast<uint32_t>(kMapMLStringAsIs | kMapBlobAllowed);
    if (trim_character != nullptr) sql_resolve_names(trim_character, scopes, data, operand_flags, hook, 0);
    sql_resolve_names(string, scopes, data, operand_flags, hook, 0);
    // The operands are resolved with in_expression 0, so combined columns are refused here
    // instead. As both are resolved first, an unresolvable name in the string is reported before a
    // combined trim character.
    if (trim_character != nullptr) sql_refuse_combined_column(*trim_character, "42I10", "' used in expression");
    sql_refuse_combined_column(*string, "42I10", "' used in expression");
    return self;
}

bool SQLVTSCTrim::EqualsTrim(const SQLVTSCTrim& other) const {
    // The string is compared by reference because it must exist; the trim characters go through
    // the pointer form, where two absent ones count as the same.
    return trim_spec == other.trim_spec && sql_same_expression(*string, *other.string) &&
           sql_same_expression(trim_character.get(), other.trim_character.get());
}

void SQLVTSCTrim::CheckTypes() {
    if (trim_character != nullptr) trim_character->CheckTypes();
    string->CheckTypes();
}

void SQLVTSCTrim::CheckArrayUse() {
    if (trim_character != nullptr) trim_character->CheckArrayUse();
    string->CheckArrayUse();
    // Each operand reports its own array errors first. A depth of -1, not yet known, is refused
    // like a real array.
    if ((trim_character != nullptr && trim_character->GetDepth() != 1) || string->GetDepth() != 1)
        RaiseSyntaxError("42I50", "Array value not allowed in trim expression");
}

}  // namespace tarv
