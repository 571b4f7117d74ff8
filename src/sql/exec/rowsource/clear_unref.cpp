/*
 * Passes its child's rows on one for one and writes an empty value of the column's type wherever a
 * named column is NULL. Preparation fixes, per column, whether the parent reads the child's value
 * store or one that this node owns; each fetch then refills the owned stores from the child's row.
 * Fetching with operations therefore relies on the pointers collected at prepare. Execution, row
 * limit, skipping and break go straight to the child, while most optimiser messages are refused.
 */
#include "sql/exec/rowsource/clear_unref.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/value_types.h"
#include "sql/exec/simplify_info.h"
#include "sql/exec/visitor.h"

namespace tarv {

namespace {

constexpr int32_t kBlobFillLength = 49;
constexpr int32_t kCloneRefused = 215;

// Stops the process through `sql_internal_error`, unlike `sql_unexpected_message`, which fails
// only the statement.
[[noreturn]] void unexpected(const char* operation) {
    sql_internal_error(__FILE__, __LINE__, "Unexpected message SQLRSClearUnref::%s", operation);
}

// Serves the trace only, so an unknown mode gives an empty text here, whereas `FillOf` stops on
// it.
const char* mode_name(int32_t mode) {
    switch (mode) {
        case SQLRSClearUnref::kClear: return "Clear";
        case SQLRSClearUnref::kUnref: return "Unref";
        case SQLRSClearUnref::kClearUnref: return "ClearUnref";
        default: return "";
    }
}

// The value that a NULL of `column` becomes.
void write_empty(SQLValueStore& target, const ColumnDescriptor& column, char character) {
    // `character` matters only for text and BLOB columns. A NULL integer becomes 0 under every
    // mode, while a NULL string with column length 5 is filled to length 5 with spaces or with the
    // marker.
    switch (column.type) {
        case QUARL_INTEGER: target.SetInteger(0); break;
        case QUARL_STRING: target.SetFilledString(character, column.length); break;
        case QUARL_REAL: target.SetReal(0.0); break;
        case QUARL_DATE: target.SetDate(0); break;
        case QUARL_TIMESTAMP: target.SetTimestamp(0); break;
        case QUARL_RAW: target.SetZeroRaw(column.length); break;
        case QUARL_ML_STRING: target.SetFilledMLString(character, column.length); break;
        case QUARL_BLOB: {
            // The BLOB fill has a fixed length and does not depend on `column.length`, unlike the
            // text and raw cases.
            std::string filled(kBlobFillLength, character);
            target.SetBlob(filled.data(), kBlobFillLength);
            break;
        }
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected SQL type %d", static_cast<int>(column.type));
    }
}

}  // namespace

SQLRSClearUnref::SQLRSClearUnref(std::unique_ptr<SQLRowSource> child, SQLRSClearUnrefOpList operations, char fill)
    : child(std::move(child)), operations(std::move(operations)), fill(fill) {
    // The parameter hides the member of the same name and is null after the move, so the member
    // has to be reached through `this`.
    column_count = this->child->NumResultCols();
}

SQLRSClearUnref::~SQLRSClearUnref() {
    // Members would otherwise be destroyed in reverse order of declaration, the operations before
    // the child; here the key expressions outlive the child.
    child.reset();
    operations.clear();
}

void SQLRSClearUnref::GetColumnRefs(int32_t, int32_t, pSQLRSSCColumnRefList&) {
    unexpected("GetColumnRefs");
}

int32_t SQLRSClearUnref::RejectsAllOnNullifiedCols(int32_t, const SQLColumnRanges&) {
    sql_unexpected_message("SQLRSClearUnref", "RejectsAllOnNullifiedCols");
}

void SQLRSClearUnref::CRefs2ParameterRefs(int32_t, const SQLColumnIdList&, const pSQLParameterList&) {
    unexpected("CRefs2ParameterRefs");
}

SQLRowSource* SQLRSClearUnref::Simplify(SQLRSSimplifyInfo* info) {
    sql_simplify_child(child, info);
    return this;
}

SQLRowSource* SQLRSClearUnref::Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) {
    SQLRowSource* replacement = child->Optimize(hints, enclosing);
    // A different answer means that the old child has already deleted itself, so the pointer is
    // released, not reset, to avoid a second delete.
    if (replacement != child.get()) {
        (void)child.release();
        child.reset(replacement);
    }
    return this;
}

SQLRowSource* SQLRSClearUnref::PushFilter(SQLSearchCondPtr, SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSClearUnref", "PushFilter");
}

SQLRowSource* SQLRSClearUnref::PullFilter(SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSClearUnref", "PullFilter");
}

SQLRowSource* SQLRSClearUnref::PullNullify(SQLColumnIdList&, SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSClearUnref", "PullNullify");
}

int32_t SQLRSClearUnref::PushSort(SQLSortSpecList&, int32_t&) {
    sql_unexpected_message("SQLRSClearUnref", "PushSort");
}

SQLRowSource* SQLRSClearUnref::PushGroup(SQLRSGroupColList&, SQLRSGroupSpecList&, int32_t&) {
    sql_unexpected_message("SQLRSClearUnref", "PushGroup");
}

SQLRowSource* SQLRSClearUnref::PushProject(SQLRSSCValueExprRefPtrList&, int32_t&) {
    sql_unexpected_message("SQLRSClearUnref", "PushProject");
}

int32_t SQLRSClearUnref::RowSetIsPrepared() {
    sql_unexpected_message("SQLRSClearUnref", "RowSetIsPrepared");
}

SQLRowSource* SQLRSClearUnref::CombineJoin(const SQLDatabaseInstance*&, int32_t&, SQLEnclosingCondList*, int32_t&) {
    sql_unexpected_message("SQLRSClearUnref", "CombineJoin");
}

std::unique_ptr<SQLRowSource> SQLRSClearUnref::DoClone(SQLCloneContext) {
    throw SQLException("QP000", kCloneRefused, "Unexpected message SQLRSClearUnref::DoClone");
}

void SQLRSClearUnref::DoPrepare(SQLRSPrepareInfo& info) {
    // The child goes first, because its store addresses are collected below.
    child->Prepare(info);
    const int32_t count = NumResultCols();
    std::vector<bool> processed(static_cast<size_t>(count), false);
    for (const SQLRSClearUnrefOp& operation : operations)
        for (int32_t column : operation.columns)
            if (column >= 0 && column < count) processed[static_cast<size_t>(column)] = true;
    // Must be set before the loop, where the first `GetColumnDescriptor` may copy this many
    // descriptors.
    column_count = count;
    // Sized once, before any address is taken: `output_values` and the parent point into this
    // vector, and a later resize would leave them dangling.
    own_values.assign(static_cast<size_t>(count), SQLValueStore());
    child_values.assign(static_cast<size_t>(count), nullptr);
    output_values.assign(static_cast<size_t>(count), nullptr);
    for (int32_t column = 0; column < count; ++column) {
        const size_t at = static_cast<size_t>(column);
        child_values[at] = child->GetValueStoreAddr(column);
        // With four columns and operations naming 1 and 3, the parent reads columns 0 and 2 from
        // the child's stores and 1 and 3 from this node's.
        output_values[at] = processed[at] ? &own_values[at] : child_values[at];
        const int32_t depth = GetColumnDescriptor(column)->depth;
        if (depth > 1) own_values[at].SetArray(depth);
    }
    // The key expressions are bound to the child's stores, so they see the row before any filling,
    // whatever the order of the operations.
    SQLRSPrepareLevel level(info, *child);
    for (SQLRSClearUnrefOp& operation : operations) {
        if (operation.foreign_key == nullptr) continue;
        operation.key_values.assign(operation.foreign_key->size(), nullptr);
        for (size_t key = 0; key < operation.foreign_key->size(); ++key)
            operation.key_values[key] = (*operation.foreign_key)[key]->GetValueStore(info);
    }
}

int32_t SQLRSClearUnref::DoNumResultCols() {
    return child->NumResultCols();
}

ColumnDescriptor* SQLRSClearUnref::DoGetColumnDescriptor(int32_t column) {
    // Copied from the child on the first request; callers get pointers into this node's own copy.
    // A column out of range, negative ones included, makes `at` throw.
    if (descriptors.empty()) {
        descriptors.reserve(static_cast<size_t>(column_count));
        for (int32_t i = 0; i < column_count; ++i) descriptors.push_back(*child->GetColumnDescriptor(i));
    }
    return &descriptors.at(static_cast<size_t>(column));
}

SQLValueStore* SQLRSClearUnref::DoGetValueStoreAddr(int32_t column) {
    return output_values.at(static_cast<size_t>(column));
}

void SQLRSClearUnref::DoSetMaxRows(int32_t rows) {
    // Each child row gives exactly one row here, so the limit passes down unchanged.
    child->SetMaxRows(rows);
}

void SQLRSClearUnref::DoExec() {
    child->Exec();
}

int32_t SQLRSClearUnref::DoFetch() {
    // A query that has none of these columns passes its rows on as they come, in a call that ends this one.
    if (operations.empty()) [[likely]]
        return child->Fetch();
    return FetchAndApply();
}

int32_t SQLRSClearUnref::FetchAndApply() {
    const int32_t result = child->Fetch();
    // Without a row nothing is applied, and the owned stores keep the values of the row before.
    if (result <= 0) return result;
    for (const SQLRSClearUnrefOp& operation : operations) Apply(operation);
    return result;
}

int32_t SQLRSClearUnref::DoSkipRows(int32_t rows) {
    // Skipped rows need no filling, since the next fetch rewrites the owned stores from its own
    // row.
    return child->SkipRows(rows);
}

void SQLRSClearUnref::DoBreak() {
    child->Break();
}

char SQLRSClearUnref::FillOf(const SQLRSClearUnrefOp& operation) const {
    switch (operation.mode) {
        case kClear: return ' ';
        case kUnref: return fill;
        // `Evaluate` must run before the store is tested, as the pointer from prepare is fixed but
        // its value changes with each row. If the second of three key parts is empty, the answer
        // is a space and the third is left alone.
        case kClearUnref:
            // Only up to the first empty key part: the rest is never evaluated.
            for (size_t key = 0; key < operation.foreign_key->size(); ++key) {
                (*operation.foreign_key)[key]->Evaluate();
                if (operation.key_values[key]->IsEmpty()) return ' ';
            }
            // Reached when no key part is empty, and also when the key list itself has no parts.
            return fill;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected unref mode %d", static_cast<int>(operation.mode));
    }
}

void SQLRSClearUnref::Fill(SQLValueStore& target, const SQLValueStore& source, const ColumnDescriptor& column,
                           char character) {
    // A value that is not NULL must be copied too: the parent reads the owned store, which would
    // otherwise still show an earlier row.
    if (source.IsNullValue())
        write_empty(target, column, character);
    else
        target.Assign(source);
}

void SQLRSClearUnref::Apply(const SQLRSClearUnrefOp& operation) {
    // Chosen once per operation and row, so all its columns get the same character. Where two
    // operations name one column, the later one decides, because both start from the child's
    // untouched value.
    const char character = FillOf(operation);
    for (int32_t column : operation.columns) {
        const ColumnDescriptor& descriptor = *child->GetColumnDescriptor(column);
        if (descriptor.depth <= 0) continue;
        const size_t at = static_cast<size_t>(column);
        SQLValueStore& source = *child_values[at];
        SQLValueStore& target = own_values[at];
        if (descriptor.depth == 1) {
            Fill(target, source, descriptor, character);
            continue;
        }
        // Array columns are tested element by element: integers 7, NULL, 9 become 7, 0, 9.
        // `DoPrepare` has given the owned store its array shape.
        for (int32_t element = 0; element < descriptor.depth; ++element)
            Fill(target.GetElement(element), source.GetElement(element), descriptor, character);
    }
}

void SQLRSClearUnref::Print() {
    SQLLogger& log = SQLLogger::Instance();
    // Without trace flags the child is not walked either.
    if (log.GetFlags() == 0) return;
    log << "SQLRSClearUnref(" << sql_endl << sql_indent;
    for (const SQLRSClearUnrefOp& operation : operations) {
        log << "SQLRSClearUnrefOp(" << sql_endl << sql_indent << "ColIds: ";
        for (int32_t column : operation.columns) log << column << " ";
        log << sql_endl << "Mode: " << mode_name(operation.mode) << sql_endl;
        if (operation.foreign_key != nullptr) {
            log << "Foreign Key: ";
            for (const std::unique_ptr<SQLRSSCValueExpr>& key : *operation.foreign_key) {
                key->Print();
                log << " ";
            }
            log << sql_endl;
        }
        log << sql_unindent << ")" << sql_endl;
    }
    log << "Child:" << sql_endl << sql_indent;
    child->PrintColumnDescriptors();
    // Closes two indents, the child's and the operator's.
    log << sql_unindent << sql_unindent << ")" << sql_endl;
}

void SQLRSClearUnref::AcceptChildren(SQLVisitor& visitor) {
    // The child leaves its entry on top of the visitor's row-source stack; the replacement comes
    // last and swaps it for this node, so the stack grows by one entry in all.
    child->Accept(visitor);
    visitor.Visit(*this);
    visitor.ReplaceTopRowSource(*this);
}

}  // namespace tarv
