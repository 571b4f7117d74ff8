// The base of the leaves that read rows from a database.
#pragma once

#include <cstdint>
#include <memory>

#include "sql/exec/row_source.h"

namespace tarv {

class SQLDatabaseInstance;

/// Whatever a kind of leaf keeps beside it; the leaf owns it.
class SQLRSFetchCompanion {
public:
    virtual ~SQLRSFetchCompanion() = default;
};

/// What a leaf that a client made in an in-process driver keeps: it turns the client's transaction ids, which the
/// attach walk hands the leaf, into the driver's own session ids.
class SQLSessionIdMapper : public SQLRSFetchCompanion {
public:
    /// `id` names the mapper in the query monitor and the driver's statistics.
    explicit SQLSessionIdMapper(int32_t id) : id(id) {}

    int32_t GetId() const { return id; }
    /// The driver's session for the transaction; throws an SQLException when the transaction has none there.
    virtual int32_t Map(int32_t transaction) = 0;

private:
    int32_t id;
};

/// A leaf of a row-source tree. Beside the operations of every row source it answers the tree-wide walks: the
/// attach, detach and time-out walks and the questions of the optimiser's visitors reach it only through the
/// operations below. Every leaf answers `SetBufferSize` itself.
class SQLRSFetch : public SQLRowSource {
public:
    SQLRSFetch() = default;

    void SetBufferSize(int32_t rows) override = 0;
    /// A leaf keeps all of its columns and reports nothing; the record stays as it came.
    SQLRowSource* Simplify(SQLRSSimplifyInfo*) override { return this; }

    /// Records the deadline (seconds since 1970, 0 for none) as its statement's time-out for the next execution.
    virtual void SetTimeOutLeaf(int64_t deadline) = 0;
    /// 1 when it reads from the same database instance as `instance`.
    virtual int32_t OperatesOnThisDBInstance(const SQLDatabaseInstance& instance) = 0;
    /// Its own instance, which it keeps; null when it has none.
    virtual const SQLDatabaseInstance* GetDBInstance() = 0;
    /// Binds its statement to the database session.
    virtual void AttachLeaf(int32_t session) = 0;
    /// Ends its statement; harmless when it has none.
    virtual void DetachLeaf() = 0;
    /// 1 when it reads an outer reference that reaches `level`: one whose level difference plus `level` is 0 or
    /// less.
    virtual int32_t IsVariable(int32_t level) = 0;
    /// 1 only when it uses no parameter and no outer reference that reaches `level`.
    virtual int32_t IsConstant(int32_t level) = 0;
    /// Appends every parameter that its statement uses.
    virtual void GetParameters(pSQLParameterList& parameters) = 0;
    /// After Prepare: appends the engine's value stores that its statement reads from outside itself, the outer
    /// references it reads and its parameters, so that two executions whose stores hold equal values give the same
    /// rows; false when it cannot name them all.
    virtual bool GetOuterInputs(std::vector<const SQLValueStore*>&) { return false; }
    virtual int32_t HasCompanion() { return companion != nullptr; }

    /// Given by the client that made the leaf in an in-process driver; the leaf owns it.
    void SetSessionIdMapper(std::unique_ptr<SQLSessionIdMapper> mapper);
    /// The driver's session of what the attach walk gave: the mapper's answer when the leaf has one, else `session`
    /// itself, as in a driver's own process.
    int32_t MapSession(int32_t session);

protected:
    /// The fetch visit of the visitor, then this leaf pushed on its row-source stack.
    void AcceptChildren(SQLVisitor& visitor) override;

    std::unique_ptr<SQLRSFetchCompanion> companion;
    /// The companion, when it is a mapper of sessions; else null.
    const SQLSessionIdMapper* SessionIdMapper() const { return mapper; }

private:
    SQLSessionIdMapper* mapper = nullptr;  // the companion, when it is one
};

}  // namespace tarv
