/*
 * Plans the access to one array element by a computed position. Name resolution and column-id
 * mapping go through both children, and CreateRS joins their evaluable counterparts into one. The
 * element's type is taken from the operand, so Cast tests the operand's flags and leaves that
 * child as it is, while the index is held to INTEGER by itself.
 */
#include "sql/plan/expressions/indexing.h"

#include <string>

#include "sql/base/names.h"
#include "sql/exec/expressions/indexing.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/dump.h"

namespace tarv {

SQLVTSCValueExprPtr SQLVTSCIndexing::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) {
    SQLVTTypeFlags elements = operand->GetTypeFlags();
    // With promotion 0 only a type among the operand's own flags passes. Otherwise a type that the
    // elements promote to passes as well, so INTEGER elements can serve where REAL is asked for.
    if (elements.Contains(type) || (promotion != 0 && elements.IsPromotable(type))) {
        // Promotion 1 lets an index that is an undecided parameter become INTEGER and stay weak.
        sql_cast(index, QUARL_INTEGER, 1);
        return self;
    }
    std::string message = "Type conflict on indexing expression. Type ";
    message += sql_type_name(static_cast<int32_t>(type));
    message += " expected";
    RaiseSyntaxError("42T10", std::move(message));
}

SQLVTSCValueExprPtr SQLVTSCIndexing::Clone() const {
    return std::make_unique<SQLVTSCIndexing>(operand->Clone(), index->Clone());
}

SQLValueExprPtr SQLVTSCIndexing::CreateRS(const SQLVTCreateRSContext& context) const {
    SQLValueExprPtr array = operand->CreateRS(context);
    return std::make_unique<SQLRSSCIndexing>(std::move(array), index->CreateRS(context));
}

void SQLVTSCIndexing::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "Indexing(";
    operand->Dump();
    if (SQLLogger* log = sql_dump_log()) *log << ",";
    index->Dump();
    if (SQLLogger* log = sql_dump_log()) *log << ")";
}

void SQLVTSCIndexing::MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) {
    operand->MapColumnIds(level, ranges);
    index->MapColumnIds(level, ranges);
}

SQLVTSCValueExprPtr SQLVTSCIndexing::ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                                  uint32_t flags, const SQLWhereUsedHook* hook, int32_t) {
    sql_resolve_names(operand, scopes, data, flags, hook, 0);
    sql_resolve_names(index, scopes, data, flags, hook, 0);
    // This has to follow the resolution above: a combined column shows up only once its identifier
    // has been replaced by what it denotes.
    sql_refuse_combined_column(*operand, "42I09", "' in indexing expression");
    sql_refuse_combined_column(*index, "42I09", "' in indexing expression");
    return self;
}

bool SQLVTSCIndexing::EqualsIndexing(const SQLVTSCIndexing& other) const {
    return sql_same_expression(*operand, *other.operand) && sql_same_expression(*index, *other.index);
}

void SQLVTSCIndexing::CheckTypes() {
    index->CheckTypes();
    // A parameter as index passes although its type may be undecided, because its flags hold
    // INTEGER among the bindable types; Cast settles it.
    if (!index->GetTypeFlags().Contains(QUARL_INTEGER))
        RaiseSyntaxError("42T07", "Invalid type for array index. Expextected type INTEGER");
}

void SQLVTSCIndexing::CheckArrayUse() {
    index->CheckArrayUse();
    if (operand->GetDepth() == 1) RaiseSyntaxError("42I06", "Array indexing operator applied to non array column");
}

}  // namespace tarv
