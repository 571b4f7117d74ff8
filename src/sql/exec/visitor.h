// The base of every walk over row-source, condition and expression trees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarv {

class SQLRowSource;
class SQLRSFetch;
class SQLRSFilter;
class SQLRSNullify;
class SQLRSSort;
class SQLRSGroup;
class SQLRSProject;
class SQLRSPrepare;
class SQLRSJoin;
class SQLRSCloner;
class SQLRSConstLeftOuterJoin;
class SQLRSUnion;
class SQLRSClearUnref;
class SQLRSHints;

class SQLRSSCAnd;
class SQLRSSCOr;
class SQLRSSCNot;
class SQLRSSCComparison;
class SQLRSSCBetween;
class SQLRSSCInSet;
class SQLRSSCLike;
class SQLRSSCIsNull;
class SQLRSSCExists;
class SQLRSSCInSubquery;

class SQLRSSCAdd;
class SQLRSSCSubtract;
class SQLRSSCMultiply;
class SQLRSSCDivide;
class SQLRSSCModulo;
class SQLRSSCConcatenate;
class SQLRSSCIndexing;
class SQLRSSCFunction;
class SQLRSSCCast;
class SQLRSSCExtract;
class SQLRSSCFold;
class SQLRSSCSubstr;
class SQLRSSCTrim;
class SQLRSSCReinterpretCast;
class SQLRSSCStringConst;
class SQLRSSCRawConst;
class SQLRSSCIntegerConst;
class SQLRSSCRealConst;
class SQLRSSCDateConst;
class SQLRSSCTimestampConst;
class SQLRSSCColumnRef;
class SQLRSSCParameterRef;
class SQLRSSCScalarSubquery;
class SQLRSSCCase;
class SQLRSSCTextContent;
class SQLRSSCPTFunc;
class SQLRSSCMLOneLang;
class SQLRSSCMLLangOf;
class SQLRSSCMLCheckInLang;

/// A walk over a tree. The nodes drive it through their Accept: children and operands first, then the visit of
/// the node's own class (post-order); a row source also gets the generic row-source visit before its children.
/// The base visits nothing and walks everything; a derived visitor overrides the visits it needs and the walk
/// questions.
///
/// `depth` counts the subqueries entered since the walk began: a column reference's level plus `depth` is 0 for
/// a column of the query block where the walk started, negative for a block around it. The row sources keep a
/// stack of themselves: after a row source's Accept the stack holds exactly one entry more than before, that row
/// source. The stack grows as deep as the nesting of subqueries needs.
class SQLVisitor {
public:
    SQLVisitor() = default;
    SQLVisitor(const SQLVisitor&) = delete;
    SQLVisitor& operator=(const SQLVisitor&) = delete;
    virtual ~SQLVisitor() = default;

    /// Whether the operands of CASE, simple CASE, searched CASE and COALESCE are walked.
    virtual int32_t WantsCaseOperands() { return 1; }
    /// Whether the operand of a CAST is walked.
    virtual int32_t WantsCastOperand() { return 1; }
    /// Whether the first operand of a multi-language function is walked.
    virtual int32_t WantsMLOperands() { return 1; }
    /// 0 when a scalar subquery's tree is to be walked.
    virtual int32_t EnterSubquery() { return 0; }

    /// Every row source, before its children.
    virtual void Visit(SQLRowSource&) {}
    /// Every fetch leaf, whatever its class.
    virtual void Visit(SQLRSFetch&) {}
    virtual void Visit(SQLRSFilter&) {}
    virtual void Visit(SQLRSNullify&) {}
    virtual void Visit(SQLRSSort&) {}
    virtual void Visit(SQLRSGroup&) {}
    /// Also the projection extension.
    virtual void Visit(SQLRSProject&) {}
    virtual void Visit(SQLRSPrepare&) {}
    /// Also the company-number join.
    virtual void Visit(SQLRSJoin&) {}
    virtual void Visit(SQLRSCloner&) {}
    virtual void Visit(SQLRSConstLeftOuterJoin&) {}
    virtual void Visit(SQLRSUnion&) {}
    virtual void Visit(SQLRSClearUnref&) {}
    virtual void Visit(SQLRSHints&) {}

    virtual void Visit(SQLRSSCAnd&) {}
    virtual void Visit(SQLRSSCOr&) {}
    virtual void Visit(SQLRSSCNot&) {}
    virtual void Visit(SQLRSSCComparison&) {}
    virtual void Visit(SQLRSSCBetween&) {}
    virtual void Visit(SQLRSSCInSet&) {}
    virtual void Visit(SQLRSSCLike&) {}
    virtual void Visit(SQLRSSCIsNull&) {}
    virtual void Visit(SQLRSSCExists&) {}
    virtual void Visit(SQLRSSCInSubquery&) {}

    virtual void Visit(SQLRSSCAdd&) {}
    virtual void Visit(SQLRSSCSubtract&) {}
    virtual void Visit(SQLRSSCMultiply&) {}
    virtual void Visit(SQLRSSCDivide&) {}
    virtual void Visit(SQLRSSCModulo&) {}
    virtual void Visit(SQLRSSCConcatenate&) {}
    virtual void Visit(SQLRSSCIndexing&) {}
    /// The generic function class and CONVERT_TZ.
    virtual void Visit(SQLRSSCFunction&) {}
    virtual void Visit(SQLRSSCCast&) {}
    virtual void Visit(SQLRSSCExtract&) {}
    virtual void Visit(SQLRSSCFold&) {}
    virtual void Visit(SQLRSSCSubstr&) {}
    virtual void Visit(SQLRSSCTrim&) {}
    virtual void Visit(SQLRSSCReinterpretCast&) {}
    virtual void Visit(SQLRSSCStringConst&) {}
    virtual void Visit(SQLRSSCRawConst&) {}
    virtual void Visit(SQLRSSCIntegerConst&) {}
    virtual void Visit(SQLRSSCRealConst&) {}
    virtual void Visit(SQLRSSCDateConst&) {}
    virtual void Visit(SQLRSSCTimestampConst&) {}
    /// Also the company-number column reference.
    virtual void Visit(SQLRSSCColumnRef&) {}
    virtual void Visit(SQLRSSCParameterRef&) {}
    virtual void Visit(SQLRSSCScalarSubquery&) {}
    /// All four CASE-like classes.
    virtual void Visit(SQLRSSCCase&) {}
    virtual void Visit(SQLRSSCTextContent&) {}
    virtual void Visit(SQLRSSCPTFunc&) {}
    virtual void Visit(SQLRSSCMLOneLang&) {}
    virtual void Visit(SQLRSSCMLLangOf&) {}
    virtual void Visit(SQLRSSCMLCheckInLang&) {}

    int32_t GetDepth() const { return depth; }

    /// Walks the tree of a subquery one level deeper and removes the entry that the tree leaves on the stack.
    void WalkSubquery(SQLRowSource& tree);

    // The row-source stack, kept by the row sources' AcceptChildren.
    void PushRowSource(SQLRowSource& source) {
        if (count < kShallow) {
            shallow[count] = &source;
        } else {
            deeper.push_back(&source);
        }
        ++count;
    }
    /// Removes the top entry; an empty stack is an internal error.
    void PopRowSource();
    /// Puts `source` in place of the top entry, the one its child left.
    void ReplaceTopRowSource(SQLRowSource& source);
    /// Null when the stack is empty.
    SQLRowSource* TopRowSource() const { return count == 0 ? nullptr : At(count - 1); }
    int32_t GetStackCount() const { return count; }
    /// The entry `relative_level` below the top (0 the top, -1 the one under it); null outside the stack.
    SQLRowSource* GetRowSource(int32_t relative_level) const {
        const int64_t at = int64_t{count} - 1 + relative_level;
        return at >= 0 && at < count ? At(static_cast<int32_t>(at)) : nullptr;
    }

private:
    /// The entries that a visitor holds itself: a walk of a tree no deeper allocates nothing, and every execution
    /// walks its tree more than once.
    static constexpr int32_t kShallow = 16;

    SQLRowSource*& At(int32_t index) { return index < kShallow ? shallow[index] : deeper[index - kShallow]; }
    SQLRowSource* At(int32_t index) const { return index < kShallow ? shallow[index] : deeper[index - kShallow]; }

    int32_t depth = 0;
    int32_t count = 0;
    SQLRowSource* shallow[kShallow] = {};
    std::vector<SQLRowSource*> deeper;  // the entries past the shallow ones
};

}  // namespace tarv
