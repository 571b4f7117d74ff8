/*
 * Takes a comparison of two rows from its parsed form to an evaluable condition. Name resolution
 * comes first and cuts both rows to one length, so that the later walks over element pairs miss
 * nothing. The type check then casts both sides of a pair to a common type, and CreateRS builds
 * the evaluable comparison from the elements as they stand at that point. The operator number
 * decides whether the rows go into one comparison or into one per pair.
 */
#include "sql/plan/conditions/comparison.h"

#include <array>
#include <string>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/plan/conditions/comparison_types.h"

namespace tarv {

namespace {

// Indexed by the operator number, so the order must match SQLVTSCComparison::Operator.
constexpr std::array<const char*, 10> kOperatorTexts{"=", "<>", "<", ">", "<=", ">=", "#<", "#>", "#<=", "#>="};

// Calls `visit` for every element pair of the two rows, walking both until either ends.
template <class Row, class Visit>
void for_each_pair(Row& left, Row& right, Visit&& visit) {
    // The visitor gets references into the rows, so with non-const rows it can replace an element
    // where it stands, as the casts in CheckTypes do. Surplus elements of a longer row are not
    // visited.
    auto l = left.GetElements().begin();
    auto r = right.GetElements().begin();
    for (; l != left.GetElements().end() && r != right.GetElements().end(); ++l, ++r) visit(*l, *r);
}

// Relies on the numbering of Operator: the codes up to 5 compare whole rows, and the element-wise
// ones follow.
bool compares_wholes(int32_t op) {
    return op <= SQLVTSCComparison::kGreaterOrEqual;
}

}  // namespace

const char* sql_comparison_operator_text(int32_t op) {
    // Both bounds are tested before the cast to size_t, which would turn a negative code into a
    // huge index.
    if (op < 0 || op >= static_cast<int32_t>(kOperatorTexts.size()))
        sql_internal_error(__FILE__, __LINE__, "Unexpected comparison operator %d", op);
    return kOperatorTexts[static_cast<size_t>(op)];
}

SQLVTSCComparison::SQLVTSCComparison(SQLVTSCRowValueConstrPtr left, int32_t op, SQLVTSCRowValueConstrPtr right)
    : left(std::move(left)), right(std::move(right)), op(op) {
    // Called only for its range check; the text is dropped. A code outside 0 to 9 ends here as an
    // internal error, so the other methods can rely on a valid operator.
    sql_comparison_operator_text(op);
    // The parameter `left` was moved from in the initializer list and is null by now, hence the
    // member through `this`.
    lineNumber = this->left->lineNumber;
}

// One evaluable comparison of both rows for operators 0 to 5; for 6 to 9 one per element pair, joined by AND.
SQLSearchCondPtr SQLVTSCComparison::CreateRS(const SQLVTCreateRSContext& context) const {
    // (a, b) < (1, 2) becomes one comparison of the lists [a, b] and [1, 2] with the operator
    // unchanged, which leaves the relation between the elements to the evaluable class.
    if (compares_wholes(op)) {
        pSQLRSSCValueExprList left_values;
        pSQLRSSCValueExprList right_values;
        for_each_pair(*left, *right, [&](const SQLVTSCValueExprPtr& l, const SQLVTSCValueExprPtr& r) {
            left_values.push_back(l->CreateRS(context));
            right_values.push_back(r->CreateRS(context));
        });
        return std::make_unique<SQLRSSCComparison>(std::move(left_values), op, std::move(right_values));
    }
    SQLSearchCondPtr result;
    for_each_pair(*left, *right, [&](const SQLVTSCValueExprPtr& l, const SQLVTSCValueExprPtr& r) {
        pSQLRSSCValueExprList left_value;
        left_value.push_back(l->CreateRS(context));
        pSQLRSSCValueExprList right_value;
        right_value.push_back(r->CreateRS(context));
        // Subtracting 4 maps an element-wise operator to its plain counterpart: 6 "#<" becomes 2
        // "<", and 9 "#>=" becomes 5 ">=". The lists hold one value each, so comparing them as
        // wholes is comparing the pair.
        auto pair = std::make_unique<SQLRSSCComparison>(std::move(left_value), op - 4, std::move(right_value));
        // The first pair stands alone and each later one wraps what exists, so three pairs give
        // ((p1 AND p2) AND p3).
        if (result == nullptr)
            result = std::move(pair);
        else
            result = std::make_unique<SQLRSSCAnd>(std::move(result), std::move(pair));
    });
    // Without a single pair there is no condition to return, and a null result must not reach the
    // caller.
    if (result == nullptr) sql_internal_error(__FILE__, __LINE__, "SQLVTSCComparison::CreateRS(): empty row");
    return result;
}

void SQLVTSCComparison::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    // The flag guards only the text written here; the value lists are dumped in either case.
    const bool on = log.GetFlags() != 0;
    if (on) log << "Comparison(" << sql_endl << sql_indent;
    sql_dump_value_list(*left);
    if (on) log << sql_endl << sql_comparison_operator_text(op) << sql_endl;
    sql_dump_value_list(*right);
    if (on) log << sql_endl << sql_unindent << ")" << sql_endl;
}

// Every element of the left row, then of the right one.
void SQLVTSCComparison::MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) {
    left->MapElementColumnIds(level, ranges);
    right->MapElementColumnIds(level, ranges);
}

// Resolves both rows, cuts the longer one to the length of the shorter and hands every element pair, both
// ways round, to the company-number restriction extraction.
SQLVTSCSearchCondPtr SQLVTSCComparison::ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes,
                                                     SQLVTreeData& data, uint32_t flags,
                                                     CompnrRestrictionMap& restrictions, const SQLWhereUsedHook* hook) {
    sql_resolve_names(left, scopes, data, flags, hook);
    sql_resolve_names(right, scopes, data, flags, hook);
    // Counted after both rows are resolved, so the cut applies to the resolved elements: (a, b, c)
    // against (1, 2) gives n = 2 and drops c.
    const int32_t n = std::min(left->Count(), right->Count());
    left->Truncate(n);
    right->Truncate(n);
    for_each_pair(*left, *right, [&](SQLVTSCValueExprPtr& l, SQLVTSCValueExprPtr& r) {
        // The extraction looks for a company-number column on its left side only. For 5 =
        // t._compnr the first call finds nothing and the second one, with the sides swapped,
        // records the restriction.
        sql_extract_compnr_restriction(data, *l, op, *r, restrictions);
        sql_extract_compnr_restriction(data, *r, op, *l, restrictions);
    });
    // The comparison stays in the condition even when it has yielded a restriction.
    return self;
}

// Arrays may only be compared for equality (42I49), and only with arrays of their own depth (42I48).
void SQLVTSCComparison::CheckArrayUse() {
    for_each_pair(*left, *right, [&](SQLVTSCValueExprPtr& l, SQLVTSCValueExprPtr& r) {
        l->CheckArrayUse();
        r->CheckArrayUse();
        const int32_t left_depth = l->GetDepth();
        const int32_t right_depth = r->GetDepth();
        // Depth 1 is a plain value. With "<", a depth of 2 on either side raises 42I49; with "=",
        // depths 2 and 2 pass while 2 and 1 raise 42I48.
        if (op != kEqual && op != kNotEqual) {
            if (left_depth != 1 || right_depth != 1)
                RaiseSyntaxError("42I49", "Array values can only be compared for equality");
        } else if (left_depth != right_depth) {
            RaiseSyntaxError("42I48",
                             "Cannot compare array values with non-array values or array values of different depth");
        }
    });
}

// Every element pair takes its comparison type, or 42T01 names the operator.
void SQLVTSCComparison::CheckTypes() {
    for_each_pair(*left, *right, [&](SQLVTSCValueExprPtr& l, SQLVTSCValueExprPtr& r) {
        // The operands are checked before their type flags are read, since the common type is
        // chosen from those flags.
        l->CheckTypes();
        r->CheckTypes();
        std::optional<uint32_t> type = sql_comparison_type(l->GetTypeFlags(), r->GetTypeFlags());
        if (!type)
            RaiseSyntaxError("42T01", std::string("Incompatible types for comparison operator '") +
                                          sql_comparison_operator_text(op) + "'");
        // Both sides are cast, even one that already fits: INTEGER against REAL gives REAL for the
        // pair. The cast takes the element by reference, so the row holds its result afterwards.
        sql_cast(l, *type, 1);
        sql_cast(r, *type, 1);
    });
}

SQLVTSCSearchCondPtr SQLVTSCComparison::Clone() const {
    // The copy goes through the constructor, which takes the line from the cloned left row and
    // checks the operator again.
    return std::make_unique<SQLVTSCComparison>(left->Clone(), op, right->Clone());
}

}  // namespace tarv
