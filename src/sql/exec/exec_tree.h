// The execution tree of a statement, as the statement layer holds it.
#pragma once

#include <cstdint>

namespace tarv {

struct ColumnDescriptor;
class SQLPrepareContext;
class SQLValueStore;
class SQLVisitor;

/// What a statement does with the tree it runs: a row-source tree of a query, or the tree of a searched update or
/// delete. The statement owns the tree; it calls, in this order, `SimplifyTree`, `Prepare`, `Attach`, the three
/// settings, `Exec`, then `Fetch` or `SkipRows` per row, `Break` and `Close`, and deletes the tree. Out-of-order
/// calls are the statement's to refuse. Failures are exceptions of the `SQLException` family.
class SQLExecTree {
public:
    SQLExecTree() = default;
    SQLExecTree(const SQLExecTree&) = delete;
    SQLExecTree& operator=(const SQLExecTree&) = delete;
    virtual ~SQLExecTree() = default;

    virtual void Accept(SQLVisitor& visitor) = 0;
    /// Simplifies and optimises the tree; the caller replaces its tree by the answer, which may be a new root.
    virtual SQLExecTree* SimplifyTree() = 0;
    virtual void Prepare(SQLPrepareContext& context) = 0;
    virtual void Attach(int32_t session) = 0;
    virtual int32_t NumResultCols() = 0;
    /// The tree keeps the descriptor.
    virtual ColumnDescriptor* GetColumnDescriptor(int32_t column) = 0;
    /// Where the column's value stands after each fetched row; valid while the tree is prepared.
    virtual SQLValueStore* GetValueStoreAddr(int32_t column) = 0;
    /// A negative number of rows means no limit.
    virtual void SetMaxRows(int32_t rows) = 0;
    /// An absolute deadline in seconds since 1970, or 0 for none.
    virtual void SetTimeOut(int64_t deadline) = 0;
    virtual void SetBufferSize(int32_t rows) = 0;
    virtual int32_t Exec() = 0;
    /// Non-zero when a row is there.
    virtual int32_t Fetch() = 0;
    /// The number of rows skipped.
    virtual int32_t SkipRows(int32_t rows) = 0;
    virtual void Break() = 0;
    virtual void Close() = 0;
    /// The tree's dump, written only while the SQL trace is on.
    virtual void PrintColumnDescriptors() = 0;
};

}  // namespace tarv
