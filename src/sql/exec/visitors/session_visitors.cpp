/*
 * Passes a session, fetch buffer size or deadline to the nodes of an execution tree, and takes the
 * attach back. The overload chosen by node type decides the route: a general row source just
 * records a state or deadline, while fetch leaves and cloners carry out the attach or detach
 * themselves.
 */
#include "sql/exec/visitors/session_visitors.h"

#include "sql/exec/expressions/text_content.h"
#include "sql/exec/rowsource/cloner.h"
#include "sql/exec/rowsource/fetch.h"

namespace tarv {

void SQLAttachVisitor::Visit(SQLRowSource& node) {
    node.SetState(SQLRowSource::kAttached);
}

void SQLAttachVisitor::Visit(SQLRSFetch& node) {
    node.AttachLeaf(SessionId);
}

void SQLAttachVisitor::Visit(SQLRSCloner& node) {
    node.AttachCopies(SessionId);
}

void SQLAttachVisitor::Visit(SQLRSSCTextContent& node) {
    node.SetAttachHandle(SessionId);
}

void SQLRSSetBufferSizeVisitor::Visit(SQLRSFetch& node) {
    node.SetBufferSize(BufferSize);
}

void SQLSetTimeOutVisitor::Visit(SQLRowSource& node) {
    node.SetTimeOutValue(TimeOut);
}

void SQLSetTimeOutVisitor::Visit(SQLRSFetch& node) {
    node.SetTimeOutLeaf(TimeOut);
}

void SQLDetachVisitor::Visit(SQLRowSource& node) {
    node.SetState(SQLRowSource::kPrepared);
}

void SQLDetachVisitor::Visit(SQLRSFetch& node) {
    node.DetachLeaf();
}

void SQLDetachVisitor::Visit(SQLRSCloner& node) {
    node.sql_detach_all();
}

// Overwrites the number that SQLAttachVisitor stored, so the node keeps no handle of the session
// it leaves.
void SQLDetachVisitor::Visit(SQLRSSCTextContent& node) {
    node.SetAttachHandle(0);
}

}  // namespace tarv
