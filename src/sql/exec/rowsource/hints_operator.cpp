#include "sql/exec/rowsource/hints_operator.h"

#include "sql/base/logger.h"
#include "sql/exec/visitor.h"

namespace tarv {

SQLRSHints::SQLRSHints(std::unique_ptr<SQLRowSource> child, const SQLHints& hints)
    : hints(hints), child(std::move(child)) {}

SQLRSHints::~SQLRSHints() = default;

void SQLRSHints::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    child->GetColumnRefs(level, mode, list);
}

int32_t SQLRSHints::RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) {
    return child->RejectsAllOnNullifiedCols(level, ranges) != 0 ? 1 : 0;
}

void SQLRSHints::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                     const pSQLParameterList& parameters) {
    child->CRefs2ParameterRefs(level, columns, parameters);
}

std::unique_ptr<SQLRowSource> SQLRSHints::DoClone(SQLCloneContext context) {
    return std::make_unique<SQLRSHints>(child->DoClone(context), hints);
}

void SQLRSHints::DoPrepare(SQLRSPrepareInfo& info) {
    child->Prepare(info);
}

int32_t SQLRSHints::DoNumResultCols() {
    return child->NumResultCols();
}

ColumnDescriptor* SQLRSHints::DoGetColumnDescriptor(int32_t column) {
    return child->GetColumnDescriptor(column);
}

SQLValueStore* SQLRSHints::DoGetValueStoreAddr(int32_t column) {
    return child->GetValueStoreAddr(column);
}

void SQLRSHints::DoSetMaxRows(int32_t rows) {
    child->SetMaxRows(rows);
}

void SQLRSHints::DoExec() {
    child->Exec();
}

int32_t SQLRSHints::DoFetch() {
    return child->Fetch() != 0 ? 1 : 0;
}

int32_t SQLRSHints::DoSkipRows(int32_t rows) {
    return child->SkipRows(rows);
}

void SQLRSHints::DoBreak() {
    child->Break();
}

void SQLRSHints::Print() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLRSHints(" << sql_endl << sql_indent << "Hints: ";
    hints.Dump();
    log << "Child: ";
    child->PrintColumnDescriptors();
    log << sql_unindent << ")" << sql_endl;
}

void SQLRSHints::AcceptChildren(SQLVisitor& visitor) {
    child->Accept(visitor);
    visitor.Visit(*this);
    visitor.ReplaceTopRowSource(*this);
}

}  // namespace tarv
