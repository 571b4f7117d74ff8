// The plan nodes of a statement: the contract between the parser and statement interface, which build and drive a
// plan, and the node classes (table, filter, sort, join, group, union, multi-join, projection, prepare, update,
// delete and the others).
#pragma once

#include <cstdint>
#include <memory>

#include "sql/exec/hints.h"
#include "sql/exec/row_source.h"
#include "sql/plan/context.h"
#include "sql/plan/nodes/hints.h"
#include "sql/plan/object.h"
#include "sql/plan/resolution.h"

namespace tarv {

class SQLVTNode;
class SQLVTTable;
class SQLRetrySpecList;
struct ColumnDescriptor;

using SQLVTNodePtr = std::unique_ptr<SQLVTNode>;

/// The mapping flags (SQLVTMapFlag) that the statement interface gives the root for the statement mode: the
/// top-level bit, 0x04 with mode bit 0x20, 0x10 with mode bit 0x10 and else 0x400, 0x08 with mode bit 0x40, 0x100
/// with mode bit 0x80, and 0x200 while mode bit 0x200 is clear.
uint32_t sql_map_flags(int32_t mode);

/// A node of a statement's plan.
///
/// The statement interface drives one statement in this order: the parser builds the tree bottom-up and attaches
/// hints; at prepare `Dump` (with the SQL trace on), `MapColumnNamesToIds` on the root, whose answer becomes the
/// root, `Dump` again, `Check`, and for a query `GetNumCols` and `GetColumnDescriptor` of every result column; then
/// `CreateRS` on the root for every execution without a cached execution tree. The plan is not changed by
/// `CreateRS` and serves every later execution.
///
/// Ownership: a node owns its children, its expressions and its hints. The operations that may put another node in
/// this one's place (`MapColumnNamesToIds`, `Simplify`) take the node itself as `self` and answer the node that the
/// caller stores in its place (`sql_map_names` and `sql_simplify` replace the owner's pointer): a node that gives
/// way to its child detaches the child and lets `self` go. When one throws, `self` is deleted and
/// the caller's pointer left empty; the statement discards the plan.
///
/// Name mapping runs children first: a node maps its children, which push their scope levels, resolves its own
/// expressions against the levels, pops its children's levels and pushes its own output level for its parent.
///
/// Checks: `Check` runs CheckArrayUse, CheckTypes and CheckIntegrity on the same node; a node checks its children
/// before its own expressions, so every array-use error (42Ixx) of the tree comes before any type error (42Txx),
/// and the referential checks of update and delete nodes come last. The first error ends the check.
///
/// Errors are SQLExSyntaxError with native code 302 and the line of the object at fault. An operation that a class
/// must never receive stops the engine through sql_internal_error with "Class::Operation() called".
///
/// Dump: only while the SQL logger's trace flags are set. A node writes its class word and "(", its fields on lines
/// of their own one level deeper (labels, values, nested dumps), then ")" and a new line.
class SQLVTNode : public SQLVTObject {
public:
    SQLVTNode();
    ~SQLVTNode() override;

    virtual bool IsTable() const { return false; }
    virtual SQLVTTable* AsTable() { return nullptr; }
    /// Inserts under this node the filter that restarts the query after the retry point of `specs` (its condition
    /// compares the ORDER BY columns with the parameters of the specifications) and answers it; the node keeps
    /// owning it.
    virtual SQLVTNode* BuildRetryFilter(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs) = 0;
    /// The node's own row source, without its statement hints; see CreateRSWithHints.
    virtual std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext& context) const = 0;
    /// The descriptor of result column `column` (from 0); owned by the node.
    virtual ColumnDescriptor* GetColumnDescriptor(int32_t column) = 0;
    virtual int32_t GetNumCols() const = 0;
    virtual bool IsForUpdate() const = 0;
    virtual void Dump() const = 0;
    virtual SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                             uint32_t flags, const SQLWhereUsedHook* hook) = 0;
    virtual SQLVTNodePtr Simplify(SQLVTNodePtr self) { return self; }
    virtual void CheckTypes() = 0;
    virtual void CheckArrayUse() = 0;
    /// Hands the index hints of the hint clause to the tables they name.
    virtual void SetIndexHintsOnTables(SQLVTIndexHintList& hints) = 0;
    /// Whether the query groups; the base must never be asked.
    virtual bool IsGroupByQuery() const;
    /// CheckArrayUse, then CheckTypes, then CheckIntegrity.
    virtual void Check();
    /// The entry that the statement calls on the root: CreateRSWithHints. Update and delete nodes add their checks.
    virtual std::unique_ptr<SQLRowSource> CreateRS(const SQLVTCreateRSContext& context) const;
    /// The execution tree of the statement whose root this is: CreateRS for a query; the network delete and update
    /// of update and delete nodes.
    virtual std::unique_ptr<SQLExecTree> CreateExecTree(const SQLVTCreateRSContext& context) const {
        return CreateRS(context);
    }
    /// The referential checks of update and delete nodes; nothing elsewhere.
    virtual void CheckIntegrity() {}

    /// The node's row source wrapped in an SQLRSHints operator over a copy of its statement hints when it has any.
    /// Parents build their children's row sources through this, never through CreateRS. What was built before an
    /// exception is deleted.
    std::unique_ptr<SQLRowSource> CreateRSWithHints(const SQLVTCreateRSContext& context) const;

    /// The statement hints of the hint clause that belongs to this node; the node owns them from now on.
    void SetHints(std::unique_ptr<SQLHints> statement_hints) { hints = std::move(statement_hints); }
    const SQLHints* GetHints() const { return hints.get(); }

private:
    std::unique_ptr<SQLHints> hints;
};

/// Replaces `node` by what its MapColumnNamesToIds answers.
void sql_map_names(SQLVTNodePtr& node, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                   const SQLWhereUsedHook* hook);
/// Replaces `node` by what its Simplify answers.
void sql_simplify(SQLVTNodePtr& node);

}  // namespace tarv
