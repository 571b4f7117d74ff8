// The value expressions of a statement's plan: constants, references, identifiers, operators, functions, casts, CASE,
// set functions and scalar subqueries. The parser builds them bottom-up; the plan drives each through name
// resolution, the array-use and type checks, column-id renumbering, equality tests and its dump, and finally makes
// its evaluable counterpart whenever the statement builds an execution tree.
#pragma once

#include <cstdint>
#include <memory>

#include "sql/exec/expressions/value_expr.h"
#include "sql/plan/context.h"
#include "sql/plan/expressions/type_flags.h"
#include "sql/plan/object.h"
#include "sql/plan/resolution.h"

namespace tarv {

/// The source file that the internal error of a value expression names in the log.
inline constexpr const char* kValueExpressionSource = "db/lib/sql/vtsc/sqlvtscvalueexpr";

class SQLVTSCValueExpr;
class SQLVTSCIdentifier;
class SQLVTSCSubstrOrIndexing;
class SQLVTSCIntegerConst;
class SQLVTSCSetFuncSpec;
class SQLVTSCColumnRef;
class SQLVTSCParameterRef;
class SQLVTSCStringConst;
class SQLVTSCRawConst;
class SQLVTSCRealConst;
class SQLVTSCDateConst;
class SQLVTSCTimestampConst;
class SQLVTSCAdd;
class SQLVTSCSubtract;
class SQLVTSCMultiply;
class SQLVTSCDivide;
class SQLVTSCModulo;
class SQLVTSCConcatenate;
class SQLVTSCSubstr;
class SQLVTSCIndexing;
class SQLVTSCTrim;
class SQLVTSCCast;
class SQLVTSCReinterpretCast;
class SQLVTSCCase;
class SQLVTSCEnumDescription;
class SQLVTSCTextContent;
class SQLVTSCPTFunc;
class SQLVTSCFunction;

using SQLVTSCValueExprPtr = std::unique_ptr<SQLVTSCValueExpr>;

/// A scalar expression of the plan.
///
/// Ownership: an expression has exactly one owner (a plan node, an enclosing expression or a list) and owns its
/// operands. The operations that may put another expression in this one's place (`Cast`, `ResolveNames`) take the
/// expression itself as `self` and answer what the owner stores in its place: `self` again, a new expression that
/// holds `self` as an operand, or a new expression after `self` has been deleted. Call them through `sql_cast` and
/// `sql_resolve_names`, which replace the owner's pointer. When such an operation throws, `self` is deleted and the
/// owner's pointer is left empty: the statement discards a plan that failed, and owners delete empty operands
/// without complaint. Everything an operation built and did not hand over is deleted before an exception leaves
/// it; nothing is ever deleted twice.
///
/// `Clone` makes a whole, independent copy: operands, lists and conditions included. The copy's line is 0 unless a
/// class says otherwise. `CreateRS` leaves the expression unchanged; it may be called again for every execution
/// tree of the statement.
///
/// Errors: semantic (42Ixx) and type (42Txx) errors are SQLExSyntaxError with native code 302 and the line of the
/// expression at fault (`RaiseSyntaxError`). An operation that a class must never receive stops the engine through
/// sql_internal_error with "Class::Operation() called".
///
/// Dump: every piece goes through SQLLogger::Instance(), and nothing is written while its trace flags are 0
/// (composite expressions still ask their operands). An expression writes one line's worth, with no blank or line
/// break between its pieces: the node that holds it supplies indentation and line breaks.
class SQLVTSCValueExpr : public SQLVTObject {
public:
    /// Makes the expression deliver `type` (one code) and answers what takes its place. A type that it cannot
    /// deliver raises a 42Txx error. A non-zero `promotion` tells that the caller, in a numeric context, accepts an
    /// INTEGER where it asks for REAL; classes that do not distinguish ignore it.
    virtual SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) = 0;
    /// A new deep copy owned by the caller.
    virtual SQLVTSCValueExprPtr Clone() const = 0;
    /// A new evaluable counterpart owned by the caller.
    virtual SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const = 0;
    /// ORs the codes the expression can deliver into `flags`. Parents may decide and cast their operands here.
    virtual void AddTypeFlags(SQLVTTypeFlags& flags) = 0;
    /// A cleared set given to AddTypeFlags.
    SQLVTTypeFlags GetTypeFlags();
    virtual void Dump() const = 0;
    /// Renumbers the column references of scope `level` by `ranges`; composite expressions pass both on unchanged.
    virtual void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) = 0;
    /// Resolves the names in the expression and answers what takes its place: identifiers resolve to new
    /// expressions and delete themselves, composite expressions resolve their operands in place and answer `self`.
    /// `flags` are the SQLVTMapFlag bits (0x08, 0x20, 0x100, 0x200 and 0x400 concern expressions); `hook` receives
    /// every column resolved; a non-zero `in_expression` refuses a name that stands for several columns.
    virtual SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                             uint32_t flags, const SQLWhereUsedHook* hook, int32_t in_expression) = 0;

    virtual bool IsIdentifier() const { return false; }
    virtual SQLVTSCIdentifier* AsIdentifier() { return nullptr; }
    virtual bool IsSubstrOrIndexing() const { return false; }
    virtual SQLVTSCSubstrOrIndexing* AsSubstrOrIndexing() { return nullptr; }
    /// The integer constant and its two interval subclasses.
    virtual bool IsIntegerConst() const { return false; }
    virtual SQLVTSCIntegerConst* AsIntegerConst() { return nullptr; }
    virtual bool IsSetFuncSpec() const { return false; }
    virtual SQLVTSCSetFuncSpec* AsSetFuncSpec() { return nullptr; }
    virtual bool IsStringConst() const { return false; }
    /// The array depth of the value: 1 for a single value, the number of elements of an array column, -1 when it
    /// cannot be told yet.
    virtual int32_t GetDepth() const { return 1; }
    virtual bool IsPseudoColumnRef() const { return false; }
    /// Column references and company-number column references.
    virtual bool IsColumnRef() const { return false; }
    virtual SQLVTSCColumnRef* AsColumnRef() { return nullptr; }
    /// Constants and parameter references; a cast answers for its operand.
    virtual bool IsConstant() const { return false; }
    virtual bool IsParameterRef() const { return false; }
    virtual SQLVTSCParameterRef* AsParameterRef() { return nullptr; }

    /// Equality by double dispatch: a class calls the operation of its own family on `other`, passing itself. The
    /// answer depends on class family and content, never on the line. Callers test identity first: set functions,
    /// pseudo-column references and scalar subqueries are equal to nothing but themselves.
    virtual bool Equals(const SQLVTSCValueExpr& other) const;
    virtual bool EqualsColumnRef(const SQLVTSCColumnRef&) const { return false; }
    virtual bool EqualsParameterRef(const SQLVTSCParameterRef&) const { return false; }
    virtual bool EqualsStringConst(const SQLVTSCStringConst&) const { return false; }
    virtual bool EqualsRawConst(const SQLVTSCRawConst&) const { return false; }
    virtual bool EqualsIntegerConst(const SQLVTSCIntegerConst&) const { return false; }
    virtual bool EqualsRealConst(const SQLVTSCRealConst&) const { return false; }
    virtual bool EqualsDateConst(const SQLVTSCDateConst&) const { return false; }
    virtual bool EqualsTimestampConst(const SQLVTSCTimestampConst&) const { return false; }
    virtual bool EqualsIdentifier(const SQLVTSCIdentifier&) const { return false; }
    virtual bool EqualsAdd(const SQLVTSCAdd&) const { return false; }
    virtual bool EqualsSubtract(const SQLVTSCSubtract&) const { return false; }
    virtual bool EqualsMultiply(const SQLVTSCMultiply&) const { return false; }
    virtual bool EqualsDivide(const SQLVTSCDivide&) const { return false; }
    virtual bool EqualsModulo(const SQLVTSCModulo&) const { return false; }
    virtual bool EqualsConcatenate(const SQLVTSCConcatenate&) const { return false; }
    virtual bool EqualsSubstr(const SQLVTSCSubstr&) const { return false; }
    virtual bool EqualsIndexing(const SQLVTSCIndexing&) const { return false; }
    virtual bool EqualsSubstrOrIndexing(const SQLVTSCSubstrOrIndexing&) const { return false; }
    virtual bool EqualsTrim(const SQLVTSCTrim&) const { return false; }
    virtual bool EqualsCast(const SQLVTSCCast&) const { return false; }
    virtual bool EqualsReinterpretCast(const SQLVTSCReinterpretCast&) const { return false; }
    virtual bool EqualsCase(const SQLVTSCCase&) const { return false; }
    virtual bool EqualsEnumDescription(const SQLVTSCEnumDescription&) const { return false; }
    virtual bool EqualsTextContent(const SQLVTSCTextContent&) const { return false; }
    virtual bool EqualsPTFunc(const SQLVTSCPTFunc&) const { return false; }
    virtual bool EqualsFunction(const SQLVTSCFunction&) const { return false; }

    /// Checks of the plan's Check phase: array use first (42Ixx), then types (42Txx), each operands first.
    virtual void CheckTypes() {}
    virtual void CheckArrayUse() {}
};

/// The operations of the base that every value expression answers itself; each says at its definition how.
#define SQL_VTSC_VALUE_EXPR_OPERATIONS                                                                      \
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;          \
    SQLVTSCValueExprPtr Clone() const override;                                                             \
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;                           \
    void AddTypeFlags(SQLVTTypeFlags& flags) override;                                                      \
    void Dump() const override;                                                                             \
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;                        \
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data, \
                                     uint32_t flags, const SQLWhereUsedHook* hook, int32_t in_expression) override

/// Two expressions are the same when they are one object or Equals says so.
inline bool sql_same_expression(const SQLVTSCValueExpr& a, const SQLVTSCValueExpr& b) {
    return &a == &b || a.Equals(b);
}

/// The same for operands that may be absent: two absent ones are the same, an absent one and a present one not.
inline bool sql_same_expression(const SQLVTSCValueExpr* a, const SQLVTSCValueExpr* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return sql_same_expression(*a, *b);
}

/// Replaces `expression` by what its Cast answers.
void sql_cast(SQLVTSCValueExprPtr& expression, uint32_t type, int32_t promotion);
/// Replaces `expression` by what its ResolveNames answers.
void sql_resolve_names(SQLVTSCValueExprPtr& expression, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                       const SQLWhereUsedHook* hook, int32_t in_expression);
/// The copy of an operand that may be absent.
inline SQLVTSCValueExprPtr sql_clone(const SQLVTSCValueExprPtr& expression) {
    return expression ? expression->Clone() : nullptr;
}

/// The same for an operand held as its own class, whose copy is of that class.
template <class T>
std::unique_ptr<T> sql_clone(const std::unique_ptr<T>& expression) {
    return std::unique_ptr<T>(expression ? static_cast<T*>(expression->Clone().release()) : nullptr);
}

}  // namespace tarv
