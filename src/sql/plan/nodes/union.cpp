/*
 * Combines two query plans into one node whose columns are worked out pair by pair from both
 * sides. Mapping has to come first: it resolves each query in turn, compares the column counts and
 * fills the descriptors that later readers of the result columns use. The type and array checks
 * simply go down into both queries. For execution each side builds its own row source, and the
 * union row source takes both together with the ALL mark.
 */
#include "sql/plan/nodes/union.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/value_types.h"
#include "sql/exec/rowsource/union.h"
#include "sql/plan/parse/scope.h"

namespace tarv {

namespace {

// The less certain side wins: nullable beats maybe nullable, which beats not nullable. The result
// is not nullable only when neither side is one of the other two.
int8_t combined_null_spec(int8_t left, int8_t right) {
    if (left == kColumnNullable || right == kColumnNullable) return kColumnNullable;
    if (left == kColumnMaybeNullable || right == kColumnMaybeNullable) return kColumnMaybeNullable;
    return kColumnNotNullable;
}

}  // namespace

ColumnDescriptor sql_union_column(const ColumnDescriptor& left, const ColumnDescriptor& right, int32_t number,
                                  int32_t line) {
    std::optional<int32_t> type = sql_union_type(left.type, right.type);
    if (!type) throw SQLExSyntaxError("42T21", "Incompatible types for UNION column " + std::to_string(number), line);
    // Runs after the type check because it needs the common type.
    if (!sql_union_depths_meet(*type, left, right))
        throw SQLExSyntaxError("42T22", "Incompatible array depth for UNION column " + std::to_string(number), line);
    ColumnDescriptor column;
    // A name survives only when both sides agree: "a" with "a" stays "a", "a" with "b" becomes
    // unnamed.
    column.name = left.name == right.name ? left.name : std::string();
    column.type = *type;
    // The comparison is unsigned, so a negative length counts as larger than every non-negative
    // one: -1 against 30 compares as 4294967295 and the result is -1 again.
    column.length =
        static_cast<int32_t>(std::max(static_cast<uint32_t>(left.length), static_cast<uint32_t>(right.length)));
    column.depth = left.depth;
    column.multibyte = left.multibyte || right.multibyte;
    column.length_kind = std::max(left.length_kind, right.length_kind);
    column.nullable = combined_null_spec(left.nullable, right.nullable);
    return column;
}

SQLVTUnion::SQLVTUnion(SQLVTNodePtr left, SQLVTNodePtr right, bool all)
    : left(std::move(left)), right(std::move(right)), all(all) {}

SQLVTUnion::~SQLVTUnion() {
    descriptors.clear();
    left.reset();
    right.reset();
}

SQLVTNode* SQLVTUnion::BuildRetryFilter(SQLVTreeData&, int32_t, SQLRetrySpecList&) {
    throw SQLExSyntaxError("42I74", "A RETRY clause cannot be used in a UNION query", 0);
}

// One hint is enough to refuse the statement, and the error is raised through the first in the
// list.
void SQLVTUnion::SetIndexHintsOnTables(SQLVTIndexHintList& hints) {
    if (hints.empty()) return;
    hints.front().RaiseSyntaxError("42I76", "Index hint specified on UNION query");
}

void SQLVTUnion::CheckTypes() {
    left->CheckTypes();
    right->CheckTypes();
}

void SQLVTUnion::CheckArrayUse() {
    left->CheckArrayUse();
    right->CheckArrayUse();
}

// Needs equal column counts, since the loop runs over the left query's columns and asks the right
// one for the same positions. The new list replaces the old one only when complete, so a throw for
// an incompatible column leaves the earlier descriptors in place.
void SQLVTUnion::DeriveDescriptors() {
    std::vector<std::unique_ptr<ColumnDescriptor>> derived;
    for (int32_t column = 0; column < left->GetNumCols(); ++column)
        derived.push_back(std::make_unique<ColumnDescriptor>(sql_union_column(
            *left->GetColumnDescriptor(column), *right->GetColumnDescriptor(column), column + 1, lineNumber)));
    descriptors = std::move(derived);
}

SQLVTNodePtr SQLVTUnion::MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                             uint32_t flags, const SQLWhereUsedHook* hook) {
    // Without ALL, both queries lose the two flags in this mask; with ALL they keep them as the
    // caller set them.
    uint32_t distinct_mask = all ? 0 : kMapMLStringAsIs | kMapBlobAllowed;
    sql_map_names(left, scopes, data, flags & ~(kMapClearUnref | distinct_mask), hook);
    // The left level leaves the stack before the right query is mapped, so names in the right
    // query cannot resolve against the left one.
    SQLVTScopeLevelPtr left_scope = scopes.Pop();
    sql_map_names(right, scopes, data, flags & ~(kMapTopLevel | kMapClearUnref | distinct_mask), hook);
    SQLVTScopeLevelPtr right_scope = scopes.Pop();
    // Must stand before the derivation, which relies on equal counts.
    if (right->GetNumCols() != left->GetNumCols())
        RaiseSyntaxError("42I71", "Queries in UNION have different number of result columns");
    DeriveDescriptors();
    std::vector<SQLVTColumnInfo> columns;
    for (int32_t position = 0; position < GetNumCols(); ++position) {
        SQLVTColumnRefInfo from_left;
        SQLVTColumnRefInfo from_right;
        left_scope->GetColumnInfoByPos(position, from_left);
        right_scope->GetColumnInfoByPos(position, from_right);
        SQLVTColumnInfo column{.descriptor = *descriptors[static_cast<size_t>(position)]};
        // Only the scope's copy loses its name; the node's own descriptor keeps the one both sides
        // share.
        column.descriptor.name.clear();
        // A leading null records that just one side draws this column from company-number tables:
        // left {t} and right {} give {null, t}, while {t} and {u} give {t, u}.
        if (from_left.compnr_tables.empty() != from_right.compnr_tables.empty())
            column.compnr_tables.push_back(nullptr);
        column.compnr_tables.insert(column.compnr_tables.end(), from_left.compnr_tables.begin(),
                                    from_left.compnr_tables.end());
        column.compnr_tables.insert(column.compnr_tables.end(), from_right.compnr_tables.begin(),
                                    from_right.compnr_tables.end());
        columns.push_back(std::move(column));
    }
    scopes.Push(std::make_unique<SQLVTColumnScopeLevel>(std::move(columns)));
    return self;
}

std::unique_ptr<SQLRowSource> SQLVTUnion::DoCreateRS(const SQLVTCreateRSContext& context) const {
    std::unique_ptr<SQLRowSource> left_rs = left->CreateRSWithHints(context);
    std::unique_ptr<SQLRowSource> right_rs = right->CreateRSWithHints(context);
    return std::make_unique<SQLRSUnion>(std::move(left_rs), std::move(right_rs), all ? 1 : 0);
}

void SQLVTUnion::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing)
        log << "VTUnion(" << sql_endl << sql_indent << "All: " << all << sql_endl << "LeftChild:" << sql_indent
            << sql_endl;
    // Both children are dumped even when this node writes nothing itself.
    left->Dump();
    if (tracing) log << sql_unindent << "RightChild:" << sql_endl << sql_indent;
    right->Dump();
    if (tracing) log << sql_unindent << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv
