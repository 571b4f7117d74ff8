#pragma once

// The evaluable value expressions of row-source trees. An operator binds each of its expressions to the rows it
// reads (GetValueStore), evaluates it once per row (Evaluate) and reads the value through the address that
// GetValueStore answered. Failures of Evaluate are exceptions of the SQLException family; a broken invariant stops
// the process through sql_internal_error.
//
// Ownership: an expression has exactly one holder (an operator, a condition, a parent expression, or a counted
// reference in an argument list), which deletes it through the virtual destructor; an expression deletes the
// sub-expressions and sub-trees it owns. Expressions never own the value stores of their inputs.

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/exec/tree_lists.h"

namespace tarv {

class SQLVisitor;
class SQLPrepareContext;
class SQLValueStore;
class SQLParameter;
struct ColumnDescriptor;

class SQLRSSCValueExpr;
class SQLRSSCAdd;
class SQLRSSCSubtract;
class SQLRSSCMultiply;
class SQLRSSCDivide;
class SQLRSSCModulo;
class SQLRSSCConcatenate;
class SQLRSSCIndexing;
class SQLRSSCSubstr;
class SQLRSSCReinterpretCast;
class SQLRSSCStringConst;
class SQLRSSCRawConst;
class SQLRSSCIntegerConst;
class SQLRSSCRealConst;
class SQLRSSCDateConst;
class SQLRSSCTimestampConst;
class SQLRSSCParameterRef;
class SQLRSSCScalarSubquery;
class SQLRSSCFunction;
class SQLRSSCCast;
class SQLRSSCExtract;
class SQLRSSCFold;
class SQLRSSCMLOneLang;
class SQLRSSCMLLangOf;
class SQLRSSCMLCheckInLang;

using SQLValueExprPtr = std::unique_ptr<SQLRSSCValueExpr>;
/// A counted reference to an expression; the expression ends with its last reference.
using SQLValueExprRef = std::shared_ptr<SQLRSSCValueExpr>;

/// The modes of GetColumnRefs.
enum SQLColumnRefMode : int32_t {
    kOuterColumnRefs = 0,  // nesting level + level < 0
    kLocalColumnRefs = 1,  // nesting level + level == 0
};

/// The column numbers and, at the same positions, the parameters of CRefs2ParameterRefs; not owned.
using SQLColumnIdList = std::vector<int>;
using pSQLParameterList = std::vector<SQLParameter*>;

/// What row-source cloning hands down to every copy: the company-number parameters of the clone, or null.
using SQLCloneContext = const std::vector<SQLParameter*>*;

/// The answers of GetNullifiedBehaviour, which are the truth-value codes.
enum SQLNullability : int32_t {
    kNeverNull = 1,
    kCertainlyNull = 2,
    kMaybeNull = 4,
};

class SQLRSSCValueExpr {
public:
    virtual ~SQLRSSCValueExpr() = default;

    /// Compared major first. A constant or a reference costs (0, 1).
    virtual void GetCost(double& major, double& minor) const = 0;
    /// Post-order: the operands (and sub-trees) accept the visitor first, then the visitor's visit of this class.
    virtual void Accept(SQLVisitor& visitor) = 0;
    /// Appends the references that `mode` selects at `level` (the subquery boundaries between the asking operator
    /// and this expression).
    virtual void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) = 0;
    /// The expressions' names are empty.
    virtual ColumnDescriptor GetColumnDescriptor() const = 0;
    /// One of SQLNullability when the local columns in `ranges` are NULL.
    virtual int32_t GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const = 0;
    virtual void SimplifySubqueries() = 0;
    /// Binds the tree to the scopes of `context` and answers where its value stands after Evaluate. The addresses
    /// stay valid until the next GetValueStore or the deletion of the tree.
    virtual SQLValueStore* GetValueStore(SQLPrepareContext& context) = 0;
    /// The value of the current row, into the store that GetValueStore answered.
    virtual void Evaluate() = 0;
    /// Drops what one execution computed; passed on to the operands.
    virtual void Reset() = 0;

    /// Structural equality by double dispatch: a class calls its own test below on `other`, with itself.
    virtual bool Equals(const SQLRSSCValueExpr& other) const = 0;
    virtual bool EqualsAdd(const SQLRSSCAdd&) const { return false; }
    virtual bool EqualsSubtract(const SQLRSSCSubtract&) const { return false; }
    virtual bool EqualsMultiply(const SQLRSSCMultiply&) const { return false; }
    virtual bool EqualsDivide(const SQLRSSCDivide&) const { return false; }
    virtual bool EqualsModulo(const SQLRSSCModulo&) const { return false; }
    virtual bool EqualsConcatenate(const SQLRSSCConcatenate&) const { return false; }
    virtual bool EqualsIndexing(const SQLRSSCIndexing&) const { return false; }
    virtual bool EqualsSubstr(const SQLRSSCSubstr&) const { return false; }
    virtual bool EqualsReinterpretCast(const SQLRSSCReinterpretCast&) const { return false; }
    virtual bool EqualsStringConst(const SQLRSSCStringConst&) const { return false; }
    virtual bool EqualsRawConst(const SQLRSSCRawConst&) const { return false; }
    virtual bool EqualsIntegerConst(const SQLRSSCIntegerConst&) const { return false; }
    virtual bool EqualsRealConst(const SQLRSSCRealConst&) const { return false; }
    virtual bool EqualsDateConst(const SQLRSSCDateConst&) const { return false; }
    virtual bool EqualsTimestampConst(const SQLRSSCTimestampConst&) const { return false; }
    virtual bool EqualsColumnRef(const SQLRSSCColumnRef&) const { return false; }
    virtual bool EqualsParameterRef(const SQLRSSCParameterRef&) const { return false; }
    virtual bool EqualsScalarSubquery(const SQLRSSCScalarSubquery&) const { return false; }
    virtual bool EqualsFunction(const SQLRSSCFunction&) const { return false; }
    virtual bool EqualsCast(const SQLRSSCCast&) const { return false; }
    virtual bool EqualsExtract(const SQLRSSCExtract&) const { return false; }
    virtual bool EqualsFold(const SQLRSSCFold&) const { return false; }
    virtual bool EqualsMLOneLang(const SQLRSSCMLOneLang&) const { return false; }
    virtual bool EqualsMLLangOf(const SQLRSSCMLLangOf&) const { return false; }
    virtual bool EqualsMLCheckInLang(const SQLRSSCMLCheckInLang&) const { return false; }

    virtual bool IsColumnRef() const { return false; }
    virtual bool IsIntegerConst() const { return false; }
    virtual bool IsStringConst() const { return false; }
    virtual bool IsRawConst() const { return false; }
    virtual bool IsParameterRef() const { return false; }
    virtual bool IsIndexing() const { return false; }
    virtual bool IsMLOneLang() const { return false; }
    virtual bool IsScalarSubquery() const { return false; }

    /// Replaces the local column references (nesting level + level == 0) whose column number stands in `columns`
    /// by references to the parameter at the same position of `parameters`. Answers the expression that takes
    /// this one's place, or null when this one stays; the holder puts the answer in, which deletes this one.
    /// Composite expressions replace their operands themselves and answer null.
    virtual SQLValueExprPtr CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                                const pSQLParameterList& parameters) = 0;
    /// To the SQL trace; nothing of the expression's own is written while the trace is off.
    virtual void Print() const = 0;
    /// A deep copy whose computed values start empty; a constant's copy holds the constant.
    virtual SQLValueExprPtr Clone(SQLCloneContext context) const = 0;

    /// 1 when the value depends on the current row of the evaluating operator or of a query around it.
    int32_t IsVariable();
    /// 1 when the value depends on no row and no parameter.
    int32_t IsConstant();
};

/// Puts what `expression`'s CRefs2ParameterRefs answers in its place.
void replace_column_refs(SQLValueExprPtr& expression, int32_t level, const SQLColumnIdList& columns,
                         const pSQLParameterList& parameters);

void replace_column_refs(SQLValueExprRef& expression, int32_t level, const SQLColumnIdList& columns,
                         const pSQLParameterList& parameters);

/// The three-valued OR of two nullability answers or nullable flags: 2 when either is 2, else 4 when either is
/// 4, else 1.
int32_t sql_nullability_or(int32_t a, int32_t b);

/// Declares, in an expression derived from `SQLRSSCValueExpr`, the operations that it answers besides `Equals`.
#define SQL_VALUE_EXPR_OPERATIONS                                                               \
    void GetCost(double& major, double& minor) const override;                                  \
    void Accept(SQLVisitor& visitor) override;                                                  \
    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;      \
    ColumnDescriptor GetColumnDescriptor() const override;                                      \
    int32_t GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const override; \
    void SimplifySubqueries() override;                                                         \
    SQLValueStore* GetValueStore(SQLPrepareContext& context) override;                          \
    void Evaluate() override;                                                                   \
    void Reset() override;                                                                      \
    SQLValueExprPtr CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,          \
                                        const pSQLParameterList& parameters) override;          \
    void Print() const override;                                                                \
    SQLValueExprPtr Clone(SQLCloneContext context) const override

}  // namespace tarv
