// The walks that hand a statement's session, buffer size and deadline to every node of its tree, and the walk that
// undoes an attach.
#pragma once

#include <cstdint>

#include "sql/exec/visitor.h"

namespace tarv {

/// Every row source becomes attached; every fetch leaf binds its statement to the session, and every cloner its
/// copies.
class SQLAttachVisitor : public SQLVisitor {
public:
    explicit SQLAttachVisitor(int32_t session) : SessionId(session) {}

    void Visit(SQLRowSource& node) override;
    void Visit(SQLRSFetch& node) override;
    void Visit(SQLRSCloner& node) override;
    /// Text content: the session becomes its attach handle.
    void Visit(SQLRSSCTextContent& node) override;
    using SQLVisitor::Visit;

private:
    int32_t SessionId;
};

/// Every fetch leaf gets the fetch buffer size.
class SQLRSSetBufferSizeVisitor : public SQLVisitor {
public:
    explicit SQLRSSetBufferSizeVisitor(int32_t size) : BufferSize(size) {}

    void Visit(SQLRSFetch& node) override;

private:
    int32_t BufferSize;
};

/// Every row source gets the deadline (seconds since 1970, 0 for none); every fetch leaf passes it on to its
/// statement.
class SQLSetTimeOutVisitor : public SQLVisitor {
public:
    explicit SQLSetTimeOutVisitor(int64_t deadline) : TimeOut(deadline) {}

    void Visit(SQLRowSource& node) override;
    void Visit(SQLRSFetch& node) override;

private:
    int64_t TimeOut;
};

/// Takes an attached tree back to the prepared state: every row source becomes prepared, every fetch leaf ends
/// its statement, and every cloner detaches its copies.
class SQLDetachVisitor : public SQLVisitor {
public:
    void Visit(SQLRowSource& node) override;
    void Visit(SQLRSFetch& node) override;
    void Visit(SQLRSCloner& node) override;
    /// Text content: its attach handle becomes 0.
    void Visit(SQLRSSCTextContent& node) override;
    using SQLVisitor::Visit;
};

}  // namespace tarv
