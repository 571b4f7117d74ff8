// The network fetch's answers to the optimiser: every operator that it takes over is written in front of its token
// string, in prefix order, for the agent of its driver to run.
#include <algorithm>
#include <vector>

#include "sql/base/logger.h"
#include "sql/client/net_fetch.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/hints.h"
#include "sql/exec/visitors/question_visitors.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/parameter.h"
#include "sql/wire/tokens.h"

namespace tarv {

namespace {

constexpr int16_t kNoLanguage = -1;  // written as 65535

// The visitor walks the whole tree of the node, and the answer is read only after the walk, where
// anything but 0 means that the instance can run it.
template <class Node>
bool operates_on(const SQLDatabaseInstance& instance, Node& node) {
    SQLOperatesOnThisDBInstanceVisitor visitor(instance);
    node.Accept(visitor);
    return visitor.GetResult() != 0;
}

// A column of an enclosing query block is read where that block runs: the leaf's string may be written whole into
// another statement's (a searched DELETE's subquery), which has no values for parameters standing for such a column.
template <class Node>
bool reads_outer_columns(Node& node) {
    // The arguments 0, 0 ask for the references that reach out of this block. PushProject passes
    // 0, 1 to get the columns of the leaf itself.
    pSQLRSSCColumnRefList outer;
    node.GetColumnRefs(0, 0, outer);
    return !outer.empty();
}

// Gathers the parameters by a walk with a visitor. The test for multi-language parameters uses
// this list, and so do WriteCondition and WriteExpression, which hand it to AddParameters.
template <class Node>
pSQLParameterList parameters_of(Node& node) {
    SQLGetParametersVisitor visitor;
    node.Accept(visitor);
    return visitor.GetParameters();
}

// A parameter that stands for a multi-language column of another input, as a join's outer reference makes it, has
// no form in the token string: what reads it stays here.
template <class Node>
bool reads_multi_language_parameters(Node& node) {
    return std::ranges::any_of(parameters_of(node),
                               [](const SQLParameter* parameter) { return parameter->GetType() == QUARL_ML_STRING; });
}

// The single test for whether a node may go into the token string, and all three conditions must
// hold. PushFilter asks it for each conjunct and PushProject for each expression, so they can take
// a part. PushGroup and CreateLeftOuterJoin take all or nothing.
template <class Node>
bool takes_over(const SQLDatabaseInstance& instance, Node& node) {
    return operates_on(instance, node) && !reads_outer_columns(node) && !reads_multi_language_parameters(node);
}

// Works on its own copy, so the input's descriptor keeps its name. Type, length and depth carry
// over unchanged.
ColumnDescriptor unnamed_nullable(ColumnDescriptor descriptor) {
    descriptor.name.clear();
    descriptor.nullable = kColumnNullable;
    return descriptor;
}

// Describes a result whose type does not follow the argument: no name, length 0, not multibyte,
// one element.
ColumnDescriptor set_function_result(int32_t type, int8_t nullable) {
    return ColumnDescriptor("", type, 0, false, kLengthFixed, nullable, 1);
}

// Nullable wins over both other codes, and not nullable gives way to whatever the other side has.
// For example, "not nullable" with "maybe" gives "maybe", in either order.
int8_t merged_nullable(int8_t own, int8_t other) {
    switch (own) {
        case kColumnNotNullable: return other;
        case kColumnNullable: return kColumnNullable;
        case kColumnMaybeNullable: return other == kColumnNullable ? kColumnNullable : kColumnMaybeNullable;
        default: return own;  // a code outside the three stays as it is
    }
}

// The result moves to the other type only where that one is wider: INTEGER with REAL gives REAL,
// and STRING with ML_STRING gives ML_STRING. With the sides exchanged, own is already the wider
// type and is kept by the last return.
int32_t merged_type(int32_t own, int32_t other) {
    if (own == other || (own == QUARL_INTEGER && other == QUARL_REAL) ||
        (own == QUARL_STRING && other == QUARL_ML_STRING))
        return other;
    return own;
}

}  // namespace

// The parameters are registered along with the text that refers to them, so that their values can
// be sent with it. A null condition has none, but it is still handed to the writer, because the
// operator needs something in that position. The cast is there because the visitor's walk takes a
// node that is not const.
void SQLRSNetFetch::WriteCondition(SQLTokenString& prefix, const SQLRSSCSearchCond* condition) {
    if (condition != nullptr) AddParameters(parameters_of(const_cast<SQLRSSCSearchCond&>(*condition)));
    sql_write_search_cond(prefix, condition, 0, *outer);
}

void SQLRSNetFetch::WriteExpression(SQLTokenString& prefix, SQLRSSCValueExpr& expression) {
    AddParameters(parameters_of(expression));
    sql_write_value_expr(prefix, &expression, 0, *outer);
}

// Hints work on two sides: a buffer size is kept in this object, and the whole list is also
// written for the agent. A null list changes nothing.
void SQLRSNetFetch::PushHints(const SQLHints* hints) {
    if (hints == nullptr) return;
    int32_t rows = 0;
    // The size is copied only if the hints hold one, so a list without it leaves the earlier
    // bufferSize in force. This stands before the try block and therefore holds even when the
    // prefix cannot be built.
    if (hints->GetBufferSize(rows) != 0) bufferSize = rows;
    try {
        // The prefix is built apart from the token string, so running out of memory while the
        // hints are written leaves the string as it was.
        SQLTokenString prefix;
        prefix.AddToken(SQLNWTRSHints);
        sql_write_hint_items(prefix, *hints);
        tokens.Prepend(prefix);
    } catch (const std::bad_alloc&) {
        // Hints are advice: without memory for them the agent runs without.
    }
}

// Splits the condition at its ANDs and takes the conjuncts that the agent can run. From a AND b
// AND c, where b reads an outer column, a and c are written as a filter and b comes back in rest.
// When nothing can be taken, no filter is written.
SQLRowSource* SQLRSNetFetch::PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) {
    rest.reset();
    if (!condition) return this;
    pSQLRSSCSearchCondList conjuncts;
    SQLRSSCSearchCond::AddToConjunctList(std::move(condition), conjuncts);
    pSQLRSSCSearchCondList taken, remainder;
    // Each conjunct moves to exactly one of the two lists, and both keep the original order.
    for (SQLSearchCondPtr& conjunct : conjuncts)
        (takes_over(*instance, *conjunct) ? taken : remainder).push_back(std::move(conjunct));
    if (!taken.empty()) {
        SQLTokenString prefix;
        prefix.AddToken(SQLNWTRSFilter);
        // The AND token and its count are written only for two or more conjuncts. A single one
        // stands directly behind the filter token.
        if (taken.size() > 1) {
            prefix.AddToken(SQLNWTSCAnd);
            prefix.AddBs2(static_cast<int16_t>(taken.size()));
        }
        for (SQLSearchCondPtr& conjunct : taken) {
            WriteCondition(prefix, conjunct.get());
            conjunct.reset();
        }
        tokens.Prepend(prefix);
    }
    // What was not taken is joined into one condition again, and the caller has to apply it above
    // this leaf.
    rest = sql_conjunction(std::move(remainder));
    return this;
}

// Filters that were pushed are already part of the token string and cannot be handed up again, so
// the caller gets an empty condition.
SQLRowSource* SQLRSNetFetch::PullFilter(SQLSearchCondPtr& condition) {
    condition.reset();
    return this;
}

SQLRowSource* SQLRSNetFetch::PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition) {
    columns.clear();
    condition.reset();
    return this;
}

// On return, projection lists what the leaf now delivers, in the same order as the new
// descriptors: first the expressions taken over, then the plain columns that the refused ones
// read. For example, with columns a and b, where a + 1 is taken and an expression over b is
// refused, the leaf delivers a + 1 and b, and the caller computes the refused expression from b.
SQLRowSource* SQLRSNetFetch::PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) {
    const size_t columns = descriptors.size();
    // Both vectors are indexed by the old column ids: projected marks columns that are already
    // delivered as they are, needed marks those that refused expressions read.
    std::vector<bool> projected(columns, false), needed(columns, false);
    std::vector<ColumnDescriptor> result;
    SQLRSSCValueExprRefPtrList kept;
    kept.reserve(projection.size());
    for (SQLRSSCValueExprRefPtr& expression : projection) {
        if (takes_over(*instance, *expression)) {
            result.push_back(expression->GetColumnDescriptor());
            if (expression->IsColumnRef()) {
                const auto& reference = static_cast<const SQLRSSCColumnRef&>(*expression);
                // Only references to this block count as delivered. The cast turns a negative id
                // into a huge number, so the one comparison rejects ids on both sides of the
                // range.
                if (reference.GetNestingLevel() == 0 && static_cast<size_t>(reference.GetColumnId()) < columns)
                    projected[static_cast<size_t>(reference.GetColumnId())] = true;
            }
            kept.push_back(std::move(expression));
            continue;
        }
        // A refused expression is not written. Only the columns that it reads are noted, so that
        // the caller can still compute it.
        pSQLRSSCColumnRefList read;
        expression->GetColumnRefs(0, 1, read);
        for (const SQLRSSCColumnRef* reference : read)
            if (static_cast<size_t>(reference->GetColumnId()) < columns)
                needed[static_cast<size_t>(reference->GetColumnId())] = true;
    }
    projection = std::move(kept);
    bool widened = false;
    for (size_t j = 0; j < columns; ++j) {
        // A column that a plain reference already delivers is not added a second time.
        if (!needed[j] || projected[j]) continue;
        projection.push_back(std::make_shared<SQLRSSCColumnRef>(0, static_cast<int32_t>(j), descriptors[j]));
        result.push_back(descriptors[j]);
        widened = true;
    }
    // This happens when nothing was taken and the refused expressions read no column of the leaf,
    // as with constants. The rows must still arrive in their right number, so the first column is
    // sent to carry them.
    if (projection.empty()) {
        projection.push_back(std::make_shared<SQLRSSCColumnRef>(0, 0, descriptors.at(0)));
        result.push_back(descriptors.at(0));
        widened = true;
    }
    SQLTokenString prefix;
    prefix.AddToken(SQLNWTRSProject);
    // The database's DISTINCT then runs over columns that the caller computes from or drops: it still removes
    // only rows that the caller would find equal, but rows that differ only there stay, so the caller keeps its own.
    prefix.AddToken(distinct == 1 ? SQLNWTDistinct : SQLNWTAll);
    // The request may be cleared only after the token above has been chosen from it.
    if (widened) distinct = 0;
    prefix.AddBs2(static_cast<int16_t>(projection.size()));
    for (const SQLRSSCValueExprRefPtr& expression : projection) WriteExpression(prefix, *expression);
    tokens.Prepend(prefix);
    // From here on column ids mean positions in the new projection. The swap comes last because
    // the loops above still read the old descriptors.
    descriptors = std::move(result);
    return this;
}

// Takes the whole sort without a test, since its keys are column numbers and not expressions. Each
// key is written as column, language and direction, where order 1 is descending and any other
// value ascending. The emptied list tells the caller that no key is left to sort by.
int32_t SQLRSNetFetch::PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) {
    SQLTokenString prefix;
    prefix.AddToken(SQLNWTRSSort);
    prefix.AddBs2(static_cast<int16_t>(specifications.size()));
    for (const SQLSortSpec& key : specifications) {
        prefix.AddBs2(static_cast<int16_t>(key.column));
        prefix.AddBs2(static_cast<int16_t>(key.language));
        prefix.AddToken(key.order == 1 ? SQLNWTDescending : SQLNWTAscending);
    }
    tokens.Prepend(prefix);
    specifications.clear();
    nullOrder = 4;
    return 1;
}

SQLRowSource* SQLRSNetFetch::PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) {
    // Everything is tested before anything is written, so a refusal leaves the token string, the
    // descriptors and both lists untouched. Specifications without an expression pass.
    for (const SQLRSGroupSpec& spec : specifications) {
        if (spec.expression && !takes_over(*instance, *spec.expression)) {
            ok = 0;
            return this;
        }
    }
    SQLTokenString prefix;
    prefix.AddToken(SQLNWTRSGroup);
    prefix.AddBs2(static_cast<int16_t>(columns.size()));
    for (const SQLRSGroupCol& column : columns) {
        prefix.AddBs2(static_cast<int16_t>(column.columnId));
        prefix.AddBs2(static_cast<int16_t>(column.language));
    }
    prefix.AddBs2(static_cast<int16_t>(specifications.size()));
    // Gets one descriptor for each specification, in their order. It is kept apart because column
    // ids below still refer to the descriptors of the input.
    std::vector<ColumnDescriptor> result;
    result.reserve(specifications.size());
    for (const SQLRSGroupSpec& spec : specifications) {
        switch (spec.kind) {
            case SQLRSGroupSpec::kGroupColumn:
                result.push_back(unnamed_nullable(descriptors.at(static_cast<size_t>(spec.columnId))));
                prefix.AddToken(SQLNWTColumnId);
                prefix.AddBs2(static_cast<int16_t>(spec.columnId));
                prefix.AddBs2(static_cast<int16_t>(spec.language));
                break;
            case SQLRSGroupSpec::kSetFunction: {
                // The order of the tokens must match the set function codes 0 to 4, because the
                // code is used as the index.
                static constexpr int32_t kSetFunctionTokens[] = {SQLNWTMin, SQLNWTMax, SQLNWTSum, SQLNWTAvg,
                                                                 SQLNWTCount};
                // Guards the index into the token table, so a new set function needs both a new
                // entry there and a wider range here.
                if (spec.setFunction < 0 || spec.setFunction > 4)
                    sql_internal_error(__FILE__, __LINE__, "Unexpected set function %d", spec.setFunction);
                // AVG is REAL whatever its argument is. COUNT is an INTEGER that is never null,
                // since it gives 0 for no values. MIN, MAX and SUM keep the argument's type but
                // become nullable, so SUM over an INTEGER column stays INTEGER.
                if (spec.setFunction == SQLRSGroupSpec::kAvg)
                    result.push_back(set_function_result(QUARL_REAL, kColumnNullable));
                else if (spec.setFunction == SQLRSGroupSpec::kCount)
                    result.push_back(set_function_result(QUARL_INTEGER, kColumnNotNullable));
                else
                    result.push_back(unnamed_nullable(spec.expression->GetColumnDescriptor()));
                prefix.AddToken(kSetFunctionTokens[spec.setFunction]);
                WriteExpression(prefix, *spec.expression);
                break;
            }
            case SQLRSGroupSpec::kCountStar:
                result.push_back(set_function_result(QUARL_INTEGER, kColumnNotNullable));
                prefix.AddToken(SQLNWTCountStar);
                break;
            default: sql_internal_error(__FILE__, __LINE__, "Unexpected group specification %d", spec.kind);
        }
    }
    tokens.Prepend(prefix);
    descriptors = std::move(result);
    // Emptied lists together with ok = 1 tell the caller that no grouping is left for it to do.
    columns.clear();
    specifications.clear();
    ok = 1;
    return this;
}

// Puts the prepare token in front of everything written so far. An operator pushed afterwards
// would stand in front of that token.
int32_t SQLRSNetFetch::RowSetIsPrepared() {
    SQLTokenString prefix;
    prefix.AddToken(SQLNWTRSPrepare);
    tokens.Prepend(prefix);
    return 1;
}

SQLRowSource* SQLRSNetFetch::CombineJoin(const SQLDatabaseInstance*& found, int32_t& tables, SQLEnclosingCondList*,
                                         int32_t& combined) {
    // The clone is released from its owner, so the caller receives it as a raw pointer and has to
    // free it.
    found = instance->Clone().release();
    tables = tableCount;
    combined = 1;
    return this;
}

// Turns the call round: the other input becomes the left side and takes this one in as its right
// side.
SQLRowSource* SQLRSNetFetch::CreateJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                        int32_t& ok) {
    SQLRowSource* self = this;
    // If the other input is a network fetch and the join succeeds, it has deleted this object.
    // After the call only local variables may therefore be used, and no members.
    SQLRowSource* answer = other->CreateLeftOuterJoin(joinType, self, condition, ok);
    if (ok == 1) return answer;
    // On refusal both inputs live on. The source that the call answered goes back to the caller
    // through other, and this one is returned.
    other = answer;
    return self;
}

// Appends the other leaf's tokens behind its own, so that both inputs follow the operator in
// order. The descriptors are left to the callers, because a join puts them side by side while a
// union merges them.
void SQLRSNetFetch::Absorb(SQLRSNetFetch& other) {
    schemas.insert(schemas.end(), other.schemas.begin(), other.schemas.end());
    parameters.insert(parameters.end(), other.parameters.begin(), other.parameters.end());
    tokens.AddTokenString(other.tokens);
    tableCount += other.tableCount;
}

SQLRowSource* SQLRSNetFetch::CreateLeftOuterJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                                 int32_t& ok) {
    auto* leaf = dynamic_cast<SQLRSNetFetch*>(other);
    if (leaf == nullptr) sql_unexpected_message("CreateLeftOuterJoin(SQLRSFetch*)");
    // The test comes before the first write, so after a refusal both leaves are unchanged and the
    // caller still owns the other one. A null condition needs no test.
    if (condition && !takes_over(*instance, *condition)) {
        ok = 0;
        return this;
    }
    SQLTokenString prefix;
    prefix.AddToken(SQLNWTRSJoin);
    prefix.AddJoinType(joinType);
    WriteCondition(prefix, condition.get());
    // Together with Absorb below, this gives the join token, join type, condition, own input and
    // then the leaf's input.
    tokens.Prepend(prefix);
    outer->TakeOver(*leaf->outer);
    Absorb(*leaf);
    // Marks the border between left and right columns in the joined list. With 2 own columns and 3
    // from the leaf, a right outer join makes 0 and 1 nullable, a left outer join 2 to 4, and a
    // full outer join all five.
    const size_t own = descriptors.size();
    descriptors.insert(descriptors.end(), leaf->descriptors.begin(), leaf->descriptors.end());
    if (joinType == kJoinRightOuter || joinType == kJoinFullOuter)
        for (size_t i = 0; i < own; ++i) descriptors[i].nullable = kColumnNullable;
    if (joinType == kJoinLeftOuter || joinType == kJoinFullOuter)
        for (size_t i = own; i < descriptors.size(); ++i) descriptors[i].nullable = kColumnNullable;
    // The leaf is owned from this point of success only, and the caller's pointer is cleared so
    // that it cannot be used or freed again.
    delete leaf;
    other = nullptr;
    condition.reset();
    ok = 1;
    return this;
}

// This operator has a single input, so no other leaf is absorbed. The condition is cleared because
// the agent evaluates it.
SQLRowSource* SQLRSNetFetch::CreateConstLeftOuterJoin(SQLSearchCondPtr& condition) {
    SQLTokenString prefix;
    prefix.AddToken(SQLNWTRSConstLeftOuterJoin);
    WriteCondition(prefix, condition.get());
    tokens.Prepend(prefix);
    condition.reset();
    return this;
}

// The other source becomes the first input and the survivor. If it is a network fetch, it deletes
// this object, which must not be used after the call.
SQLRowSource* SQLRSNetFetch::CombineUnionWith(SQLRowSource* other, int32_t all) {
    return other->CombineUnion(this, all);
}

SQLRowSource* SQLRSNetFetch::CombineUnion(SQLRowSource* other, int32_t all) {
    auto* leaf = dynamic_cast<SQLRSNetFetch*>(other);
    // A null answer means that the union was not combined: nothing has been written, and the
    // caller still owns both sources.
    if (leaf == nullptr) return nullptr;
    SQLTokenString prefix;
    prefix.AddToken(SQLNWTRSUnion);
    prefix.AddBs2(all != 0 ? 1 : 0);
    tokens.Prepend(prefix);
    outer->TakeOver(*leaf->outer);
    Absorb(*leaf);
    // Columns are matched by position, and each attribute is widened so that values of both inputs
    // fit. Strings of length 10 and 30 give 30, and INTEGER with REAL gives REAL.
    for (size_t i = 0; i < descriptors.size() && i < leaf->descriptors.size(); ++i) {
        ColumnDescriptor& own = descriptors[i];
        const ColumnDescriptor& theirs = leaf->descriptors[i];
        own.name.clear();
        own.type = merged_type(own.type, theirs.type);
        own.length = std::max(own.length, theirs.length);
        own.depth = std::max(own.depth, theirs.depth);
        own.length_kind = std::max(own.length_kind, theirs.length_kind);
        own.multibyte = own.multibyte || theirs.multibyte;
        own.nullable = merged_nullable(own.nullable, theirs.nullable);
    }
    // The leaf may go only now, since the loop above reads its descriptors.
    delete leaf;
    return this;
}

}  // namespace tarv
