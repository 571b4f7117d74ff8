#include "sql/exec/rowsource/filter.h"

#include "sql/base/logger.h"
#include "sql/exec/visitor.h"

namespace tarv {

SQLRSFilter::SQLRSFilter(std::unique_ptr<SQLRowSource> child, SQLSearchCondPtr condition)
    : child(std::move(child)), condition(std::move(condition)) {}

SQLRSFilter::~SQLRSFilter() {
    condition.reset();
    child.reset();
}

void SQLRSFilter::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    child->GetColumnRefs(level, mode, list);
    condition->GetColumnRefs(level, mode, list);
}

int32_t SQLRSFilter::RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) {
    if ((condition->GetNullifiedBehaviour(level, ranges) & kTruthTrue) == 0) return 1;
    return child->RejectsAllOnNullifiedCols(level, ranges) != 0 ? 1 : 0;
}

void SQLRSFilter::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                      const pSQLParameterList& parameters) {
    child->CRefs2ParameterRefs(level, columns, parameters);
    condition->CRefs2ParameterRefs(level, columns, parameters);
}

std::unique_ptr<SQLRowSource> SQLRSFilter::DoClone(SQLCloneContext context) {
    std::unique_ptr<SQLRowSource> childCopy = child->DoClone(context);
    SQLSearchCondPtr conditionCopy = condition->Clone(context);
    return std::make_unique<SQLRSFilter>(std::move(childCopy), std::move(conditionCopy));
}

void SQLRSFilter::DoPrepare(SQLRSPrepareInfo& info) {
    child->Prepare(info);
    SQLRSPrepareLevel level(info, *child);
    condition->GetValueStore(info);
}

int32_t SQLRSFilter::DoNumResultCols() {
    return child->NumResultCols();
}

ColumnDescriptor* SQLRSFilter::DoGetColumnDescriptor(int32_t column) {
    return child->GetColumnDescriptor(column);
}

SQLValueStore* SQLRSFilter::DoGetValueStoreAddr(int32_t column) {
    return child->GetValueStoreAddr(column);
}

void SQLRSFilter::DoExec() {
    child->Exec();
}

int32_t SQLRSFilter::DoFetch() {
    while (child->Fetch() != 0) {
        if (condition->Evaluate() == kTruthTrue) return 1;
        SQLLogger& log = SQLLogger::Instance();
        if (log.Traces(kSQLTraceCalls)) log << "Row rejected" << sql_endl;
    }
    return 0;
}

void SQLRSFilter::DoBreak() {
    child->Break();
    condition->Reset();
}

void SQLRSFilter::Print() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLRSFilter(" << sql_endl << sql_indent << "Filter: ";
    // A condition's dump ends its own last line.
    condition->Print();
    log << "Child: ";
    child->PrintColumnDescriptors();
    log << sql_unindent << ")" << sql_endl;
}

void SQLRSFilter::AcceptChildren(SQLVisitor& visitor) {
    child->Accept(visitor);
    condition->Accept(visitor);
    visitor.Visit(*this);
    visitor.ReplaceTopRowSource(*this);
}

}  // namespace tarv
