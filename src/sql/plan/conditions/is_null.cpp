/*
 * Tests one value for NULL: ResolveNames settles the operand's names, CheckTypes casts it to a
 * single type, and CreateRS wraps its evaluable form in an SQLRSSCIsNull. The operand is the only
 * state of the condition, and resolving and casting work on that pointer in place.
 */
#include "sql/plan/conditions/is_null.h"

#include <bit>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/conditions/like.h"
#include "sql/plan/conditions/combined_operand.h"

namespace tarv {

SQLSearchCondPtr SQLVTSCIsNull::CreateRS(const SQLVTCreateRSContext& context) const {
    return std::make_unique<SQLRSSCIsNull>(operand->CreateRS(context));
}

void SQLVTSCIsNull::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() != 0) log << "IsNull(";
    operand->Dump();
    if (log.GetFlags() != 0) log << ")" << sql_endl;
}

void SQLVTSCIsNull::MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) {
    sql_internal_error(kSearchConditionSource, __LINE__, "SQLVTSCIsNull::MapColumnIds() called");
}

// The restriction map is left unnamed because a NULL test on the company-number column restricts
// no companies.
SQLVTSCSearchCondPtr SQLVTSCIsNull::ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                                 uint32_t flags, CompnrRestrictionMap&, const SQLWhereUsedHook* hook) {
    sql_resolve_names(operand, scopes, data, flags, hook, 0);
    sql_take_single_column(operand, "42I81", "Row value constructor in IS NULL predicate");
    return self;
}

void SQLVTSCIsNull::CheckTypes() {
    operand->CheckTypes();
    // The flags are a bit mask: 4 passes as one type, while 6 (two types) and 0 (none) are
    // refused.
    const uint32_t type = operand->GetTypeFlags().NarrowedToOneType().Get();
    if (!std::has_single_bit(type))
        operand->RaiseSyntaxError("42T26", "Value expression in IS NULL predicate has ambiguous type");
    sql_cast(operand, type, 1);
}

SQLVTSCSearchCondPtr SQLVTSCIsNull::Clone() const {
    return std::make_unique<SQLVTSCIsNull>(operand->Clone());
}

}  // namespace tarv
