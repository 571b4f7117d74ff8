/*
 * Flattens a tree of row sources, conditions and value expressions into one token string, each
 * node's token ahead of its operands. The writers for the three kinds of node call one another
 * recursively and pass a level down, which grows by one at each subquery. That level decides
 * whether a column reference is written as such or turned into a parameter in the caller's outer
 * list. An absent condition or expression still takes its place as a Null token, so what follows
 * keeps its position. Errors are thrown in mid-writing, and nothing here takes back the tokens
 * already added.
 */
#include "sql/codec/token_writer.h"

#include "sql/base/exceptions.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/case.h"
#include "sql/exec/expressions/cast.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/concatenate.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/extract.h"
#include "sql/exec/expressions/fold.h"
#include "sql/exec/expressions/function.h"
#include "sql/exec/expressions/indexing.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/expressions/pt_func.h"
#include "sql/exec/expressions/reinterpret_cast.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/expressions/substr.h"
#include "sql/exec/expressions/text_content.h"
#include "sql/exec/expressions/trim.h"
#include "sql/exec/hints.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/group.h"
#include "sql/exec/rowsource/hints_operator.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/prepare.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/exec/rowsource/union.h"
#include "sql/wire/parameter.h"

namespace tarv {

namespace {

// The wire codes of the comparison operators 0-5; GREATER_THAN is 414 and LESS_THAN_OR_EQUAL 413.
constexpr int16_t kComparisonTokens[] = {SQLNWTSCEquals,      SQLNWTSCNotEquals,        SQLNWTSCLessThan,
                                         SQLNWTSCGreaterThan, SQLNWTSCLessThanOrEquals, SQLNWTSCGreaterThanOrEquals};

// Indexed by the set function of a group specification, so 0 writes SQLNWTMin and 4 writes
// SQLNWTCount. Group checks the range first; a new entry needs that check widened.
constexpr int16_t kSetFunctionTokens[] = {SQLNWTMin, SQLNWTMax, SQLNWTSum, SQLNWTAvg, SQLNWTCount};

// Indexed by the trim specification: 0 is leading, 1 trailing and 2 both. Expression refuses other
// values before it looks here.
constexpr int16_t kTrimTokens[] = {SQLNWTTrimLeading, SQLNWTTrimTrailing, SQLNWTTrimBoth};

// Gives null when the node is not a Node. It also matches classes derived from Node, so in the
// chains of tests below a derived class with a form of its own must be tested before its base.
template <class Node, class Base>
const Node* as(const Base& node) {
    return dynamic_cast<const Node*>(&node);
}

// Holds references to the caller's token string and outer list, not copies, so a writer must not
// outlive them. It has no other state: the level travels as an argument, and so returns to its old
// value by itself when a subquery is done.
class Writer {
public:
    Writer(SQLTokenString& tokens, SQLOuterCRef2ParamList& outer) : tokens(tokens), outer(outer) {}

    void RowSource(SQLRowSource& source, int32_t level);
    void Condition(const SQLRSSCSearchCond* condition, int32_t level);
    void Expression(const SQLRSSCValueExpr* expression, int32_t level);

private:
    // Writes no count. The caller writes one beforehand, and a single count may cover several
    // lists that are written one after another.
    void Expressions(const pSQLRSSCValueExprList& list, int32_t level) {
        for (const auto& expression : list) Expression(expression.get(), level);
    }
    void Count2(size_t count, const char* what);
    void Count4(size_t count);
    void ColumnRef(const SQLRSSCColumnRef& reference, int32_t level);
    void Function(const SQLRSSCFunction& function, int32_t level);
    void Case(const SQLRSSCCase& node, int32_t level);
    void Group(SQLRSGroup& group, int32_t level);

    SQLTokenString& tokens;
    SQLOuterCRef2ParamList& outer;
};

// A count that the reader takes as a signed 2-byte number.
void Writer::Count2(size_t count, const char* what) {
    // Tested before the cast, because 32768 would turn into -32768 as a signed 2-byte number.
    if (count > 32767) throw SQLException("54000", 0, std::string("Too many ") + what + " for the database driver");
    tokens.AddBs2(static_cast<int16_t>(count));
}

// The wider count, with a limit of 2147483647, used for the clauses of a case or coalesce; the
// other lists counted through a helper go through Count2 and stop at 32767.
void Writer::Count4(size_t count) {
    if (count > 0x7fffffff) throw SQLException("54000", 0, "Too many operands for the database driver");
    tokens.AddBs4(static_cast<int32_t>(count));
}

// An operator writes its own attributes first and its child last, or its left child and then its
// right. The level goes to the children unchanged, since a child belongs to the same query; only
// subqueries inside conditions and expressions raise it.
void Writer::RowSource(SQLRowSource& source, int32_t level) {
    switch (source.GetRSType()) {
        case kRSProject:
        // Both kinds get the same token, so the string does not tell a project extension from a
        // plain project.
        case kRSProjectExtension: {
            auto& project = static_cast<SQLRSProject&>(source);
            tokens.AddToken(SQLNWTRSProject);
            tokens.AddToken(project.IsDistinct() ? SQLNWTDistinct : SQLNWTAll);
            const SQLRSSCValueExprRefPtrList& projection = project.GetProjection();
            Count2(projection.size(), "result columns");
            for (const auto& expression : projection) Expression(expression.get(), level);
            RowSource(project.GetChild(), level);
            return;
        }
        case kRSPrepare:
            tokens.AddToken(SQLNWTRSPrepare);
            RowSource(static_cast<SQLRSPrepare&>(source).GetChild(), level);
            return;
        case kRSSort: {
            auto& sort = static_cast<SQLRSSort&>(source);
            tokens.AddToken(SQLNWTRSSort);
            Count2(sort.GetKeys().size(), "sort keys");
            // A sort key is a column number and a language, not an expression. Column 2 with
            // language 0 and a non-zero order gives 2, 0, SQLNWTDescending.
            for (const SQLSortSpec& key : sort.GetKeys()) {
                tokens.AddBs2(static_cast<int16_t>(key.column));
                tokens.AddBs2(static_cast<int16_t>(key.language));
                tokens.AddToken(key.order != 0 ? SQLNWTDescending : SQLNWTAscending);
            }
            RowSource(sort.GetChild(), level);
            return;
        }
        case kRSGroup: Group(static_cast<SQLRSGroup&>(source), level); return;
        case kRSFilter: {
            auto& filter = static_cast<SQLRSFilter&>(source);
            tokens.AddToken(SQLNWTRSFilter);
            Condition(&filter.GetCondition(), level);
            RowSource(filter.GetChild(), level);
            return;
        }
        case kRSConstLeftOuterJoin: {
            // A join whose condition went to its child writes Null in its place.
            auto& join = static_cast<SQLRSConstLeftOuterJoin&>(source);
            tokens.AddToken(SQLNWTRSConstLeftOuterJoin);
            Condition(join.GetJoinCondition(), level);
            RowSource(join.GetChild(), level);
            return;
        }
        case kRSJoin:
        case kRSCompnrJoin: {
            // A company join is written as an ordinary join, with nothing to mark the difference.
            // The cast is checked at run time and throws std::bad_cast if a source of either kind
            // is not an SQLRSJoin.
            auto& join = dynamic_cast<SQLRSJoin&>(source);
            tokens.AddToken(SQLNWTRSJoin);
            tokens.AddJoinType(join.GetJoinType());
            Condition(join.Condition(), level);
            RowSource(join.Left(), level);
            RowSource(join.Right(), level);
            return;
        }
        case kRSUnion: {
            auto& union_ = static_cast<SQLRSUnion&>(source);
            tokens.AddToken(SQLNWTRSUnion);
            tokens.AddBs2(union_.GetAll() != 0 ? 1 : 0);
            RowSource(union_.GetLeft(), level);
            RowSource(union_.GetRight(), level);
            return;
        }
        case kRSHints: {
            auto& hints = static_cast<SQLRSHints&>(source);
            tokens.AddToken(SQLNWTRSHints);
            // The hint list closes with a terminator of its own, which is what separates it from
            // the child that follows.
            sql_write_hint_items(tokens, hints.GetHints());
            RowSource(hints.GetChild(), level);
            return;
        }
        case kRSNetFetch:
            // Such a leaf brings a token string of its own, which is inserted whole; the level
            // plays no part in it. A net fetch of another class falls through to the error after
            // the switch.
            if (auto* leaf = dynamic_cast<SQLTokenStringLeaf*>(&source)) {
                tokens.AddTokenString(leaf->GetTokenString());
                return;
            }
            break;
        // The kinds from here on have no token, so a tree that still contains one cannot be
        // written and ends in an internal error.
        case kRSNullify: sql_internal_error(__FILE__, __LINE__, "Unexpected message SQLRSNullify::createTokenString");
        case kRSCloner: sql_internal_error(__FILE__, __LINE__, "Unexpected message SQLRSCloner::createTokenString");
        case kRSCompnrTable:
            sql_internal_error(__FILE__, __LINE__, "Unexpected message SQLRSCompnrTable::createTokenString");
        case kRSClearUnref:
            sql_internal_error(__FILE__, __LINE__, "Unexpected message SQLRSClearUnref::createTokenString");
        case kRSQDBFetch: sql_internal_error(__FILE__, __LINE__, "Unexpected message SQLRSQDBFetch::createTokenString");
        default: break;
    }
    sql_internal_error(__FILE__, __LINE__, "Unexpected row source %d in a token string", source.GetRSType());
}

// Writes two counted lists, the grouping columns and then the results, before the child. Grouping
// on column 1 with language 0, with that column and a row count as results, gives SQLNWTRSGroup,
// 1, 1, 0, 2, SQLNWTColumnId, 1, 0, SQLNWTCountStar.
void Writer::Group(SQLRSGroup& group, int32_t level) {
    tokens.AddToken(SQLNWTRSGroup);
    Count2(group.GetGroupCols().size(), "grouping columns");
    for (const SQLRSGroupCol& column : group.GetGroupCols()) {
        tokens.AddBs2(static_cast<int16_t>(column.columnId));
        tokens.AddBs2(static_cast<int16_t>(column.language));
    }
    Count2(group.GetGroupSpecs().size(), "grouping results");
    for (const SQLRSGroupSpec& spec : group.GetGroupSpecs()) {
        switch (spec.kind) {
            case SQLRSGroupSpec::kGroupColumn:
                tokens.AddToken(SQLNWTColumnId);
                tokens.AddBs2(static_cast<int16_t>(spec.columnId));
                tokens.AddBs2(static_cast<int16_t>(spec.language));
                break;
            case SQLRSGroupSpec::kSetFunction:
                // Keeps the index within the five entries of kSetFunctionTokens.
                if (spec.setFunction < 0 || spec.setFunction > 4) {
                    sql_internal_error(__FILE__, __LINE__, "Unexpected set function %d", spec.setFunction);
                }
                tokens.AddToken(kSetFunctionTokens[spec.setFunction]);
                Expression(spec.expression.get(), level);
                break;
            case SQLRSGroupSpec::kCountStar: tokens.AddToken(SQLNWTCountStar); break;
            default: sql_internal_error(__FILE__, __LINE__, "Unexpected group specification %d", spec.kind);
        }
    }
    RowSource(group.GetChild(), level);
}

// The classes are tried in turn and the first match writes the node. A new kind of condition needs
// a branch here, or it ends in the internal error at the bottom.
void Writer::Condition(const SQLRSSCSearchCond* condition, int32_t level) {
    if (condition == nullptr) {
        tokens.AddToken(SQLNWTNull);
        return;
    }
    if (const auto* node = as<SQLRSSCAnd>(*condition)) {
        tokens.AddToken(SQLNWTSCAnd);
        // Operands are not nested in pairs: three conditions joined by AND give one token, the
        // count 3 and then the three conditions.
        Count2(node->Operands().size(), "conditions");
        for (const auto& operand : node->Operands()) Condition(operand.get(), level);
    } else if (const auto* node = as<SQLRSSCOr>(*condition)) {
        tokens.AddToken(SQLNWTSCOr);
        Count2(node->Operands().size(), "conditions");
        for (const auto& operand : node->Operands()) Condition(operand.get(), level);
    } else if (const auto* node = as<SQLRSSCNot>(*condition)) {
        tokens.AddToken(SQLNWTSCNot);
        Condition(&node->Operand(), level);
    } else if (const auto* node = as<SQLRSSCComparison>(*condition)) {
        int oper = node->Operator();
        if (oper < 0 || oper > 5) sql_internal_error(__FILE__, __LINE__, "Unexpected oper %d", oper);
        tokens.AddToken(kComparisonTokens[oper]);
        // One count stands for both sides, so they must hold equally many values: (a, b) = (c, d)
        // is written as 2, a, b, c, d.
        Count2(node->Left().size(), "compared values");
        Expressions(node->Left(), level);
        Expressions(node->Right(), level);
    } else if (const auto* node = as<SQLRSSCBetween>(*condition)) {
        tokens.AddToken(SQLNWTSCBetween);
        // Here one count stands for three lists: with 2 operands, six expressions follow, namely
        // the operands, the lower bounds and the upper bounds.
        Count2(node->Operands().size(), "compared values");
        Expressions(node->Operands(), level);
        Expressions(node->Lower(), level);
        Expressions(node->Upper(), level);
    } else if (const auto* node = as<SQLRSSCInSet>(*condition)) {
        tokens.AddToken(SQLNWTSCInSet);
        Expression(&node->Tested(), level);
        // The count covers the set alone; the tested value comes before it and is a single
        // expression.
        Count2(node->Set().size(), "values in a set");
        Expressions(node->Set(), level);
    } else if (const auto* node = as<SQLRSSCLike>(*condition)) {
        tokens.AddToken(node->IsAnsi() ? SQLNWTSCLikeAnsi : SQLNWTSCLikeRegexp);
        Expression(&node->Tested(), level);
        Expression(&node->Pattern(), level);
        // Only the ANSI form has a place for the escape, filled with Null when there is none. So
        // three expressions follow SQLNWTSCLikeAnsi and two follow SQLNWTSCLikeRegexp.
        if (node->IsAnsi()) Expression(node->Escape(), level);
    } else if (const auto* node = as<SQLRSSCIsNull>(*condition)) {
        tokens.AddToken(SQLNWTSCIsNull);
        Expression(&node->Operand(), level);
    } else if (const auto* node = as<SQLRSSCInSubquery>(*condition)) {
        tokens.AddToken(SQLNWTSCInSubquery);
        // The tested value belongs to the enclosing query and keeps its level; only the subquery
        // goes one deeper.
        Expression(&node->Value(), level);
        RowSource(node->Subquery(), level + 1);
    } else if (const auto* node = as<SQLRSSCExists>(*condition)) {
        tokens.AddToken(SQLNWTSCExists);
        RowSource(node->Subquery(), level + 1);
    } else {
        sql_internal_error(__FILE__, __LINE__, "Unexpected search condition in a token string");
    }
}

// Adds the reference's nesting level, which is negative for an enclosing query, to the current
// level. At level 1 a nesting level of -1 gives 0, a query within this string, and the reference
// is written as it is. At level 0 the same reference gives -1, a query outside the string, so its
// value has to come in through a parameter.
void Writer::ColumnRef(const SQLRSSCColumnRef& reference, int32_t level) {
    int32_t absolute = level + reference.GetNestingLevel();
    if (absolute >= 0) {
        tokens.AddToken(SQLNWTVEColRef);
        // The relative nesting level is written, not the sum, so a reader must keep track of the
        // depth itself.
        tokens.AddBs2(static_cast<int16_t>(reference.GetNestingLevel()));
        tokens.AddBs2(static_cast<int16_t>(reference.GetColumnId()));
        return;
    }
    const ColumnDescriptor& descriptor = reference.GetDescriptor();
    // Looked up by the absolute level, so that references from different depths meet: nesting
    // level -1 at level 0 and -2 at level 1 both give -1 and share one parameter.
    SQLParameter& parameter = outer.Find(absolute, reference.GetColumnId(), descriptor);
    // Same layout as an ordinary parameter reference in Expression, with the column's depth in the
    // place of the parameter's count. The two must change together.
    tokens.AddToken(SQLNWTVEParameterRef);
    tokens.AddBs4(parameter.GetId());
    tokens.AddType(descriptor.type);
    tokens.AddBs4(descriptor.length);
    tokens.AddBs4(descriptor.depth);
}

// The function id itself serves as the token, followed by what the function needs besides its
// arguments, then the counted arguments. An id that is not listed is refused, because its extra
// attributes would not be known.
void Writer::Function(const SQLRSSCFunction& function, int32_t level) {
    int32_t id = function.GetFunctionId();
    switch (id) {
        case kFunctionConvertTZ:
        case kFunctionUpper:
        case kFunctionLower: tokens.AddToken(id); break;
        case kFunctionCast: {
            const auto& cast = static_cast<const SQLRSSCCast&>(function);
            tokens.AddToken(id);
            tokens.AddType(cast.GetTargetType());
            tokens.AddBs4(cast.GetTargetLength());
            // Any non-zero flag is written as 1.
            tokens.AddBs1(cast.GetFixed() != 0 ? 1 : 0);
            break;
        }
        case kFunctionExtract:
            tokens.AddToken(id);
            tokens.AddDateTimeField(static_cast<const SQLRSSCExtract&>(function).GetField());
            break;
        case kFunctionMLOneLang:
        case kFunctionMLLangOf:
        case kFunctionMLCheckInLang:
            tokens.AddToken(id);
            tokens.AddBs4(static_cast<const SQLRSSCMLFunction&>(function).GetLanguage());
            break;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected function %d", id);
    }
    Count2(static_cast<size_t>(function.NumArguments()), "function arguments");
    for (int32_t n = 0; n < function.NumArguments(); ++n) Expression(function.GetArgument(n).get(), level);
}

// A coalesce writes only the results of its clauses, so three alternatives give the token, 3 and
// three expressions. The other two forms write pairs, with a value to compare in the simple case
// and a condition in the searched one.
void Writer::Case(const SQLRSSCCase& node, int32_t level) {
    const SQLRSSCCase::WhenClauses& clauses = node.GetClauses();
    if (as<SQLRSSCCoalesce>(node) != nullptr) {
        tokens.AddToken(SQLNWTVECoalesce);
        Count4(clauses.size());
        for (const auto& clause : clauses) Expression(clause.result.get(), level);
        return;
    }
    bool simple = as<SQLRSSCSimpleCase>(node) != nullptr;
    if (!simple && as<SQLRSSCSearchedCase>(node) == nullptr) return;  // the abstract case writes nothing
    tokens.AddToken(simple ? SQLNWTVESimpleCase : SQLNWTVESearchedCase);
    if (simple) Expression(node.GetOperand(), level);
    // Counts the clauses, not the expressions: a simple case on x with one clause and an else is
    // written as x, 1, the value to compare, the result, the else.
    Count4(clauses.size());
    for (const auto& clause : clauses) {
        if (simple) {
            Expression(clause.when.get(), level);
        } else {
            Condition(clause.condition.get(), level);
        }
        Expression(clause.result.get(), level);
    }
    // Not included in the count, so it is written even when absent, as Null; otherwise the next
    // token would be read as the else.
    Expression(node.GetElse(), level);
}

// Like Condition, tries the classes in turn and ends in an internal error for one it does not
// know. A null expression is valid and marks an optional operand left out.
void Writer::Expression(const SQLRSSCValueExpr* expression, int32_t level) {
    if (expression == nullptr) {
        tokens.AddToken(SQLNWTNull);
        return;
    }
    const SQLRSSCValueExpr& node = *expression;
    // The static cast is unchecked, so this may be called only after a test for a class derived
    // from SQLRSSCBinaryOperator. Left goes before right, which matters for subtraction, division,
    // modulo and indexing.
    auto binary = [&](int16_t token) {
        const auto& operands = static_cast<const SQLRSSCBinaryOperator&>(node);
        tokens.AddToken(token);
        Expression(&operands.GetLeft(), level);
        Expression(&operands.GetRight(), level);
    };
    if (as<SQLRSSCAdd>(node)) {
        binary(SQLNWTVEAdd);
    } else if (as<SQLRSSCSubtract>(node)) {
        binary(SQLNWTVESubtract);
    } else if (as<SQLRSSCMultiply>(node)) {
        binary(SQLNWTVEMultiply);
    } else if (as<SQLRSSCDivide>(node)) {
        binary(SQLNWTVEDivide);
    } else if (as<SQLRSSCModulo>(node)) {
        binary(SQLNWTVEModulo);
    } else if (as<SQLRSSCConcatenate>(node)) {
        binary(SQLNWTVEConcatenate);
    } else if (as<SQLRSSCIndexing>(node)) {
        binary(SQLNWTVEIndexing);
    } else if (const auto* substr = as<SQLRSSCSubstr>(node)) {
        tokens.AddToken(SQLNWTVESubstr);
        Expression(&substr->GetExpression(), level);
        Expression(&substr->GetStart(), level);
        // The length is optional; Null holds its place, so a substring has three operands in
        // either case.
        Expression(substr->GetLength(), level);
    } else if (const auto* trim = as<SQLRSSCTrim>(node)) {
        int32_t spec = trim->GetSpec();
        // Keeps the index within the three entries of kTrimTokens.
        if (spec < 0 || spec > 2) sql_internal_error(__FILE__, __LINE__, "Unexpected trim specification %d", spec);
        tokens.AddToken(SQLNWTVETrim);
        tokens.AddToken(kTrimTokens[spec]);
        // Null when no character was given; the source comes after it, unlike the order in a
        // substring, where the source is first.
        Expression(trim->GetCharacter(), level);
        Expression(&trim->GetSource(), level);
    } else if (const auto* cast = as<SQLRSSCReinterpretCast>(node)) {
        tokens.AddToken(SQLNWTVEReinterpretCast);
        tokens.AddType(cast->GetCastType());
        Expression(&cast->GetOperand(), level);
    } else if (const auto* reference = as<SQLRSSCColumnRef>(node)) {
        ColumnRef(*reference, level);
    } else if (const auto* parameter_ref = as<SQLRSSCParameterRef>(node)) {
        // Only the id and the shape of the parameter are written, not its current value, so the
        // value has to reach the driver by another way.
        const SQLParameter& parameter = *parameter_ref->GetParameter();
        tokens.AddToken(SQLNWTVEParameterRef);
        tokens.AddBs4(parameter.GetId());
        tokens.AddType(parameter.GetType());
        tokens.AddBs4(parameter.GetStrLength());
        tokens.AddBs4(parameter.GetCount());
    } else if (const auto* subquery = as<SQLRSSCScalarSubquery>(node)) {
        tokens.AddToken(SQLNWTVEScalarSubquery);
        // One level deeper, so a reference inside with nesting level -1 comes back to the level of
        // this expression.
        RowSource(subquery->Subquery(), level + 1);
    } else if (const auto* text = as<SQLRSSCStringConst>(node)) {
        tokens.AddToken(SQLNWTVEStringConst);
        tokens.AddMemory(text->GetValue().GetBytes());
    } else if (const auto* raw = as<SQLRSSCRawConst>(node)) {
        tokens.AddToken(SQLNWTVERawConst);
        tokens.AddMemory(raw->GetValue().GetBytes());
    } else if (const auto* integer = as<SQLRSSCIntegerConst>(node)) {
        tokens.AddToken(SQLNWTVEIntegerConst);
        tokens.AddBs4(integer->GetValue().GetInteger());
    } else if (const auto* real = as<SQLRSSCRealConst>(node)) {
        tokens.AddToken(SQLNWTVERealConst);
        tokens.AddDouble(real->GetValue().GetNumber());
    } else if (const auto* date = as<SQLRSSCDateConst>(node)) {
        tokens.AddToken(SQLNWTVEDateConst);
        tokens.AddBs4(date->GetValue().GetDate());
    } else if (const auto* timestamp = as<SQLRSSCTimestampConst>(node)) {
        tokens.AddToken(SQLNWTVETimeStampConst);
        tokens.AddBs8(timestamp->GetValue().GetTimestamp());
    } else if (const auto* case_ = as<SQLRSSCCase>(node)) {
        Case(*case_, level);
    } else if (const auto* function = as<SQLRSSCFunction>(node)) {
        Function(*function, level);
    } else if (const auto* text = as<SQLRSSCTextContent>(node)) {
        // The company expression stays behind: the agent reads the texts of the one company it is given.
        tokens.AddToken(SQLNWTVETextContent);
        Expression(&text->GetTextNumber(), level);
        Expression(&text->GetLanguage(), level);
        tokens.AddBs4(text->GetCompnr());
    } else if (const auto* pass_through = as<SQLRSSCPTFunc>(node)) {
        const std::string& name = pass_through->GetName();
        tokens.AddToken(SQLNWTVEPTFunc);
        // The added 1 includes the closing zero, so a name of 5 characters is written as 6 bytes.
        tokens.AddMemory(name.c_str(), static_cast<int32_t>(name.size()) + 1);
        tokens.AddBs4(pass_through->NumArguments());
        for (int32_t n = 0; n < pass_through->NumArguments(); ++n) Expression(&pass_through->GetArgument(n), level);
    } else {
        sql_internal_error(__FILE__, __LINE__, "Unexpected value expression in a token string");
    }
}

}  // namespace

// Appends to the string without clearing it, so a caller can put pieces together. The level is the
// depth at which the source is taken to stand: starting at 0 turns references with nesting level
// -1 into parameters, while starting at 1 leaves them as references.
void sql_write_row_source(SQLTokenString& tokens, SQLRowSource& source, int32_t level, SQLOuterCRef2ParamList& outer) {
    Writer(tokens, outer).RowSource(source, level);
}

// For a condition apart from its row source; a null condition is allowed and gives a single Null
// token.
void sql_write_search_cond(SQLTokenString& tokens, const SQLRSSCSearchCond* condition, int32_t level,
                           SQLOuterCRef2ParamList& outer) {
    Writer(tokens, outer).Condition(condition, level);
}

void sql_write_value_expr(SQLTokenString& tokens, const SQLRSSCValueExpr* expression, int32_t level,
                          SQLOuterCRef2ParamList& outer) {
    Writer(tokens, outer).Expression(expression, level);
}

// Writes a table with its company and index hints. Hints on indexes 1 and 3 in ascending order end
// the leaf with SQLNWTIndexHints, 2, 1, 3, SQLNWTAscending.
void sql_write_table_leaf(SQLTokenString& tokens, std::string_view table, int32_t compnr, const SQLIndexHint* hint) {
    tokens.AddToken(SQLNWTRSTable);
    tokens.AddMemory(table);
    tokens.AddBs2(static_cast<int16_t>(compnr));
    // A hint without indexes counts as no hint, and its order is then dropped as well.
    if (hint == nullptr || hint->count == 0) {
        tokens.AddToken(SQLNWTNoIndexHints);
        return;
    }
    // Must come before the loop, which trusts the count when it reads the indexes.
    if (hint->count < 0 || hint->count > SQLIndexHint::kMaxIndexes) {
        sql_internal_error(__FILE__, __LINE__, "Unexpected index hint count %d", hint->count);
    }
    tokens.AddToken(SQLNWTIndexHints);
    tokens.AddBs1(static_cast<uint8_t>(hint->count));
    for (int32_t n = 0; n < hint->count; ++n) tokens.AddBs1(static_cast<uint8_t>(hint->indexes[n]));
    switch (hint->order) {
        // No order still takes a token, so that the list of indexes is followed by exactly one.
        case SQLIndexHint::kNoOrder: tokens.AddToken(SQLNWTNull); break;
        case SQLIndexHint::kAscending: tokens.AddToken(SQLNWTAscending); break;
        case SQLIndexHint::kDescending: tokens.AddToken(SQLNWTDescending); break;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected %d", hint->order);
    }
}

// Writes the hints that are set, in a fixed order, and then the terminator. No count goes ahead,
// so the terminator is the only mark of the end and stands alone when no hint is set.
void sql_write_hint_items(SQLTokenString& tokens, const SQLHints& hints) {
    int32_t value = 0;
    if (hints.GetArrayFetching(value)) {
        // Only the value 1 means enabled; another value that is set writes the disabled token,
        // whereas an unset hint writes nothing.
        tokens.AddToken(value == 1 ? SQLNWTHintsArrayFetchingEnabled : SQLNWTHintsArrayFetchingDisabled);
    }
    if (hints.GetArrayFetchingSize(value)) {
        tokens.AddToken(SQLNWTHintsArrayFetchingSize);
        tokens.AddBs4(value);
    }
    if (hints.IsOrdered()) tokens.AddToken(SQLNWTHintsOrdered);
    const char* text = nullptr;
    if (hints.GetString(text)) {
        tokens.AddToken(SQLNWTHintsStringHint);
        std::string_view bytes(text);
        // The length includes the closing zero. The limit keeps the cast to a signed 4-byte length
        // from overflowing.
        tokens.AddMemory(bytes.data(), static_cast<int32_t>(std::min<size_t>(bytes.size() + 1, 0x7fffffff)));
    }
    if (hints.GetRowMode(value)) {
        tokens.AddToken(value != 0 ? SQLNWTHintsRowModeFirstRows : SQLNWTHintsRowModeAllRows);
    }
    if (hints.IsNoHints()) tokens.AddToken(SQLNWTHintsNoHints);
    tokens.AddToken(SQLNWTTerminator);
}

}  // namespace tarv
