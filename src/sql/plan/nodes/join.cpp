/*
 * Turns a two-way join of the plan tree into its row source and passes type checks, array checks
 * and dumps down to both children and the condition. SQLVTJoin builds both sides from the same
 * context, while SQLVTCompnrJoin gives its right side and its condition changed copies, so that
 * the right side can be read again with new company numbers. The four operations that a join must
 * not receive stop the engine instead of answering.
 */
#include "sql/plan/nodes/join.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/names.h"
#include "sql/exec/rowsource/compnr_join.h"
#include "sql/exec/rowsource/join.h"
#include "sql/wire/parameter.h"

namespace tarv {

SQLVTJoin::SQLVTJoin(int32_t join_type, SQLVTNodePtr left, SQLVTNodePtr right, SQLVTSCSearchCondPtr condition)
    : join_type(join_type), left(std::move(left)), right(std::move(right)), condition(std::move(condition)) {}

// Members would otherwise go in reverse order of declaration, the condition first; the explicit
// resets destroy the left side, then the right side, then the condition.
SQLVTJoin::~SQLVTJoin() {
    left.reset();
    right.reset();
    condition.reset();
}

// sql_internal_error does not come back, so this method and the three after it need no return
// statement.
SQLVTNode* SQLVTJoin::BuildRetryFilter(SQLVTreeData&, int32_t, SQLRetrySpecList&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTJoin::BuildRetryFilter() called");
}

bool SQLVTJoin::IsForUpdate() const {
    sql_internal_error(__FILE__, __LINE__, "SQLVTJoin::IsForUpdate() called");
}

SQLVTNodePtr SQLVTJoin::MapColumnNamesToIds(SQLVTNodePtr, SQLVTScopeStack&, SQLVTreeData&, uint32_t,
                                            const SQLWhereUsedHook*) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTJoin::MapColumnNamesToIds() called");
}

void SQLVTJoin::SetIndexHintsOnTables(SQLVTIndexHintList&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTJoin::SetIndexHintsOnTables() called");
}

// The children are built in separate statements, which fixes left before right; as arguments of
// one call their order would be unspecified. A join without a condition passes a null one on to
// SQLRSJoin.
std::unique_ptr<SQLRowSource> SQLVTJoin::DoCreateRS(const SQLVTCreateRSContext& context) const {
    std::unique_ptr<SQLRowSource> left_rs = left->CreateRSWithHints(context);
    std::unique_ptr<SQLRowSource> right_rs = right->CreateRSWithHints(context);
    SQLSearchCondPtr evaluable = condition != nullptr ? condition->CreateRS(context) : nullptr;
    return std::make_unique<SQLRSJoin>(join_type, std::move(left_rs), std::move(right_rs), std::move(evaluable));
}

// Columns count from 0 across both sides: with 3 columns on the left, column 2 is the left's last
// and column 4 becomes the right's column 1.
ColumnDescriptor* SQLVTJoin::GetColumnDescriptor(int32_t column) {
    int32_t left_columns = left->GetNumCols();
    if (column < left_columns) return left->GetColumnDescriptor(column);
    return right->GetColumnDescriptor(column - left_columns);
}

// The condition may be null, as in the joins that SQLVTMultiJoin::BuildCrossJoin makes, hence the
// test here and in CheckArrayUse.
void SQLVTJoin::CheckTypes() {
    left->CheckTypes();
    right->CheckTypes();
    if (condition) condition->CheckTypes();
}

void SQLVTJoin::CheckArrayUse() {
    left->CheckArrayUse();
    right->CheckArrayUse();
    if (condition) condition->CheckArrayUse();
}

void SQLVTJoin::DumpJoinType() const {
    // Looked up before the flags are tested, so an unknown join type stops the engine even when
    // nothing is being logged.
    const std::string_view words = sql_join_type_name(join_type);
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() != 0) log << "JoinType: " << words << sql_endl;
}

// Only the headings depend on the log flags; the children and the condition are dumped regardless
// and decide for themselves what to write. The flags are read once, so every indent gets its
// matching unindent.
void SQLVTJoin::DumpChildren() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << "LeftChild:" << sql_endl << sql_indent;
    left->Dump();
    if (tracing) log << sql_unindent << "RightChild:" << sql_endl << sql_indent;
    right->Dump();
    if (tracing) log << sql_unindent;
    if (condition == nullptr) return;
    if (tracing) log << "JoinCond:" << sql_endl << sql_indent;
    condition->Dump();
    if (tracing) log << sql_unindent;
}

void SQLVTJoin::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << "VTJoin(" << sql_indent << sql_endl;
    DumpJoinType();
    DumpChildren();
    if (tracing) log << sql_unindent << ")" << sql_endl;
}

SQLVTCompnrJoin::SQLVTCompnrJoin(int32_t join_type, SQLVTNodePtr left, SQLVTNodePtr right,
                                 SQLVTSCSearchCondPtr condition, std::vector<int32_t> columns,
                                 std::vector<SQLParameter*> parameters, SQLParameter* language_parameter)
    : SQLVTJoin(join_type, std::move(left), std::move(right), std::move(condition)),
      compnr_columns(std::move(columns)),
      compnr_parameters(std::move(parameters)),
      language_parameter(language_parameter) {}

std::unique_ptr<SQLRowSource> SQLVTCompnrJoin::DoCreateRS(const SQLVTCreateRSContext& context) const {
    std::unique_ptr<SQLRowSource> left_rs = left->CreateRSWithHints(context);
    // A copy, because the caller's context must stay as it is; the left side has already been
    // built with the unchanged one.
    SQLVTCreateRSContext on_condition = context;
    on_condition.combo_allowed = 0;
    // Only the right side runs under the cloner; the condition stays on the join, evaluated for every pair of rows.
    SQLVTCreateRSContext inner = on_condition;
    // Own parameters come first, then those of the enclosing context: with p1 here and p2, p3
    // outside, the right side sees p1, p2, p3. That way a join nested in another's right side
    // still knows the outer parameters.
    std::vector<SQLParameter*> cloned = compnr_parameters;
    if (context.cloned_parameters != nullptr)
        cloned.insert(cloned.end(), context.cloned_parameters->begin(), context.cloned_parameters->end());
    // Points to a local vector, so nothing built from this context may keep the pointer after the
    // method returns.
    inner.cloned_parameters = &cloned;
    std::unique_ptr<SQLRowSource> right_rs = right->CreateRSWithHints(inner);
    SQLSearchCondPtr evaluable = condition != nullptr ? condition->CreateRS(on_condition) : nullptr;
    return std::make_unique<SQLRSCompnrJoin>(join_type, std::move(left_rs), std::move(right_rs), std::move(evaluable),
                                             compnr_columns, compnr_parameters, language_parameter);
}

void SQLVTCompnrJoin::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << "VTCompnrJoin(" << sql_indent << sql_endl;
    DumpJoinType();
    // Stops at the shorter list, since each line needs a column and its parameter: 3 columns with
    // 2 parameters give 2 lines.
    for (size_t i = 0; i < compnr_columns.size() && i < compnr_parameters.size(); ++i) {
        if (tracing) log << "ColumnId: " << static_cast<uint32_t>(compnr_columns[i]) << " Parameter: ";
        compnr_parameters[i]->Print();
        if (tracing) log << sql_endl;
    }
    DumpChildren();
    if (tracing) log << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv
