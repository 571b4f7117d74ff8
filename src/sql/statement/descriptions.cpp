/*
 * Answers a caller's questions about a prepared statement out of four values that Attach takes
 * from its tree data and Detach drops again. The operations that receive a call follow one course:
 * trace the arguments, clear the records, check the state, check the column or parameter number if
 * there is one, fill the outputs, trace the result. The result starts at -1 and turns 0 only once
 * the outputs are filled. As the records are cleared early, those of a failed call have to be read
 * before the next operation runs.
 */
#include "sql/statement/descriptions.h"

#include <string>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/exec_tree.h"
#include "sql/statement/statement_trace.h"

namespace tarv {

namespace {

// Serves the trace text only. A new statement type needs its case here, since any other number
// ends in the internal error. Nothing is returned after the switch, so the default branch relies
// on sql_internal_error not coming back.
const char* statement_type_name(int32_t type) {
    switch (type) {
        case SQLVTreeData::kSelect: return "Select";
        case SQLVTreeData::kUpdate: return "Update";
        case SQLVTreeData::kDelete: return "Delete";
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected statement type %d", type);
    }
}

/// One line of the trace, indented one level.
template <class Write>
void trace_indented(Write write) {
    // Tested before `write` is touched, so a caller can put costly formatting into it and pay
    // nothing while values are not traced.
    if (!sql_statement_tracing_values()) return;
    SQLLogger& log = SQLLogger::Instance();
    log << sql_indent;
    write(log);
    log << sql_endl << sql_unindent;
}

}  // namespace

// Also replaces what an earlier Attach left, as all four members are assigned.
void SQLStatementDescription::Attach(const SQLVTreeData& data) {
    statement_type_ = data.statement_type;
    // Only the address is kept, while the two lists below are shared. Detach or a new Attach has
    // to come before that vector goes away, or ResultColumns would read freed memory.
    descriptors_ = &data.GetResultDescriptors();
    select_targets_ = data.GetNamedItems();
    select_star_tables_ = data.GetSelectStarTables();
}

// Brings back the values of a new object. The type is a query again but there are no descriptors,
// so ResultColumns gives 0 and ColumnChecked turns down every column number before a null pointer
// could be read.
void SQLStatementDescription::Detach() {
    statement_type_ = SQLVTreeData::kSelect;
    descriptors_ = nullptr;
    select_targets_.reset();
    select_star_tables_.reset();
}

int32_t SQLStatementDescription::ResultColumns() const {
    // Both tests are needed: after Detach the type is kSelect, and only the null test then keeps
    // size() from being called through a null pointer.
    if (statement_type_ != SQLVTreeData::kSelect || descriptors_ == nullptr) return 0;
    return static_cast<int32_t>(descriptors_->size());
}

bool SQLStatementDescription::InState(const SQLStatementCall& call, const char* operation, bool soft_closed_too) {
    // Prepared and executed are accepted for every operation that asks here. GetParameterName
    // alone passes true for the soft-closed state, so parameter names can still be read there
    // while column questions are refused.
    const bool accepted = call.state == SQLStatementState::kPrepared || call.state == SQLStatementState::kExecuted ||
                          (soft_closed_too && call.state == SQLStatementState::kSoftClosed);
    if (!accepted) sql_add_sequence_error(call.records, operation);
    return accepted;
}

// The statement type is checked before the number, so an UPDATE gets "07005" for any column and
// not a complaint about the number. At most one record is added.
bool SQLStatementDescription::ColumnChecked(const SQLStatementCall& call, const char* operation,
                                            const char* column_word, int32_t column) const {
    if (statement_type_ != SQLVTreeData::kSelect) {
        call.records.Add("07005", 0,
                         std::string("Prepared statement is not a cursor specification - invalid call to ") + operation,
                         0);
        return false;
    }
    // With three result columns 0, 1 and 2 pass, while 3 and -1 are refused. The callers cast the
    // number to size_t afterwards, where -1 would become a huge index, so the lower bound matters
    // as much as the upper one.
    if (column < 0 || column >= ResultColumns()) {
        // The number is joined straight to `column_word`, which therefore has to end in a space.
        call.records.Add("HYS01", 0, column_word + std::to_string(column), 0);
        return false;
    }
    return true;
}

int32_t SQLStatementDescription::NumParameters(const SQLStatementCall& call, const SQLParameterEntries& parameters,
                                               int32_t* count) const {
    if (sql_statement_tracing_values())
        sql_statement_trace_values(call.statement_number, "SQLStatement::NumParameters( pParameterCount=%" PRIxPTR " )",
                                   sql_traced_pointer(count));
    // Cleared before the state check, so whatever the records hold afterwards comes from this
    // call, and a success leaves them empty.
    call.records.Clear();
    int32_t result = -1;
    if (InState(call, "NumParameters", false)) {
        // The count is that of the statement's own entries. A null `count` is no error: the call
        // still returns 0.
        if (count != nullptr) *count = parameters.Count();
        result = 0;
    }
    if (sql_statement_tracing_values())
        sql_statement_trace_values(call.statement_number, "SQLStatement::NumParameters( ParameterCount=%d ) returns %d",
                                   parameters.Count(), result);
    return result;
}

int32_t SQLStatementDescription::GetParameterName(const SQLStatementCall& call, const SQLParameterEntries& parameters,
                                                  int32_t number, const char** name, int32_t* type) const {
    if (sql_statement_tracing_values())
        sql_statement_trace_values(call.statement_number,
                                   "SQLStatement::GetParameterName( ParameterNumber=%d pParameterName=%" PRIxPTR " )",
                                   number, sql_traced_pointer(name));
    call.records.Clear();
    int32_t result = -1;
    std::string traced;
    if (InState(call, "GetParameterName", true)) {
        // Numbers are checked against the entries: with two parameters 0 and 1 pass and 2 gives
        // "Invalid parameter number 2". Entry is called only after this test.
        if (number < 0 || number >= parameters.Count()) {
            call.records.Add("HYS02", 0, "Invalid parameter number " + std::to_string(number), 0);
        } else {
            const SQLParameterEntry& entry = parameters.Entry(number);
            // Points into the entry's own string, so nothing has to be freed by the caller.
            if (name != nullptr) *name = entry.name ? entry.name->c_str() : nullptr;
            // The type is read from the statement's own value, which got it from the prepared
            // parameter when the entries were built or refreshed.
            if (type != nullptr) *type = entry.value->GetType();
            // A positional parameter is traced as ParameterName='', the same as one whose name is
            // empty; only the null output tells them apart.
            traced = "ParameterName='" + entry.name.value_or("") + "'";
            result = 0;
        }
    }
    if (sql_statement_tracing_values())
        sql_statement_trace_values(call.statement_number, "SQLStatement::GetParameterName(%s) returns %d",
                                   traced.c_str(), result);
    return result;
}

int32_t SQLStatementDescription::GetStatementType(const SQLStatementCall& call, int32_t* type) const {
    if (sql_statement_tracing_values())
        sql_statement_trace_values(call.statement_number, "SQLStatement::GetStatementType( pStmtType=%" PRIxPTR " )",
                                   sql_traced_pointer(type));
    call.records.Clear();
    int32_t result = -1;
    std::string traced;
    if (InState(call, "GetStatementType", false)) {
        // The name is looked up only for the trace, so an unexpected type raises its internal
        // error here only while values are traced. Otherwise the bare number goes out.
        if (sql_statement_tracing_values()) {
            traced = "StmtType='";
            traced += statement_type_name(statement_type_);
            traced += '\'';
        }
        if (type != nullptr) *type = statement_type_;
        result = 0;
    }
    if (sql_statement_tracing_values())
        sql_statement_trace_values(call.statement_number, "SQLStatement::GetStatementType(%s) returns %d",
                                   traced.c_str(), result);
    return result;
}

int32_t SQLStatementDescription::NumResultCols(const SQLStatementCall& call, int32_t* count) const {
    if (sql_statement_tracing_values())
        sql_statement_trace_values(call.statement_number, "SQLStatement::NumResultCols( pColumnCount=%" PRIxPTR " )",
                                   sql_traced_pointer(count));
    call.records.Clear();
    int32_t result = -1;
    if (InState(call, "NumResultCols", false)) {
        // An UPDATE or DELETE succeeds with 0 here and gets no "07005", unlike the operations that
        // ask for one column. A caller can use this to find out whether there are columns at all.
        if (count != nullptr) *count = ResultColumns();
        result = 0;
    }
    if (sql_statement_tracing_values())
        sql_statement_trace_values(call.statement_number, "SQLStatement::NumResultCols( ColumnCount=%d ) returns %d",
                                   ResultColumns(), result);
    return result;
}

int32_t SQLStatementDescription::GetColumnDescriptor(const SQLStatementCall& call, int32_t column,
                                                     const ColumnDescriptor** descriptor) const {
    if (sql_statement_tracing_values())
        sql_statement_trace_values(call.statement_number,
                                   "SQLStatement::GetColumnDescriptor( ColumnNumber=%d pColumnDesc=%" PRIxPTR " )",
                                   column, sql_traced_pointer(descriptor));
    call.records.Clear();
    int32_t result = -1;
    const ColumnDescriptor* found = nullptr;
    // The state comes first and && stops there, so a call out of sequence adds the sequence record
    // alone. Past both checks the descriptors are known to be present and the index to be in
    // range.
    if (InState(call, "GetColumnDescriptor", false) &&
        ColumnChecked(call, "GetColumnDescriptor", "Invalid column numnber ", column)) {
        // This is the address of the element inside the attached vector, not a copy, so it is good
        // only as long as that vector is.
        found = &(*descriptors_)[static_cast<size_t>(column)];
        if (descriptor != nullptr) *descriptor = found;
        // Print takes no logger, which is why the lambda leaves its argument unnamed.
        trace_indented([&](SQLLogger&) { found->Print(); });
        result = 0;
    }
    // `found` is still null after a refusal, so a null address beside -1 in the trace is the
    // normal picture.
    if (sql_statement_tracing_values())
        sql_statement_trace_values(call.statement_number,
                                   "SQLStatement::GetColumnDescriptor( ColumnDesc=%" PRIxPTR " ) returns %d",
                                   sql_traced_pointer(found), result);
    return result;
}

int32_t SQLStatementDescription::GetResultColParameterName(const SQLStatementCall& call, int32_t column,
                                                           const char** name, int32_t* derived) const {
    if (sql_statement_tracing_values())
        sql_statement_trace_values(call.statement_number,
                                   "SQLStatement::GetResultColParameterName( ColumnNumber=%d pParameterName=%" PRIxPTR
                                   " )",
                                   column, sql_traced_pointer(name));
    call.records.Clear();
    int32_t result = -1;
    if (InState(call, "GetResultColParameterName", false) &&
        ColumnChecked(call, "DescribeResultCol", "Invalid column number ", column)) {
        // Every result column of a prepared query has its select target.
        const SQLVTNamedItem& target = select_targets_->at(static_cast<size_t>(column));
        // The text belongs to the shared target list, which this object holds until Detach. A
        // target without a name gives null, while the trace below writes NULL for it.
        if (name != nullptr) *name = target.name ? target.name->c_str() : nullptr;
        // The caller gets the stored number as it is; only the trace reduces it to a yes or no.
        if (derived != nullptr) *derived = target.derived;
        trace_indented([&](SQLLogger& log) {
            log << "ParameterName: '" << target.name.value_or("NULL") << "' IsDerived: " << (target.derived != 0);
        });
        result = 0;
    }
    if (sql_statement_tracing_values())
        sql_statement_trace_values(call.statement_number, "SQLStatement::GetSelectTarget() returns %d", result);
    return result;
}

int32_t SQLStatementDescription::GetSelectStarTables(const SQLStatementCall& call,
                                                     const SQLSelectStarTables** tables) const {
    if (sql_statement_tracing_values())
        sql_statement_trace_values(call.statement_number,
                                   "SQLStatement::GetSelectStarTables( pSelectStarTableList=%" PRIxPTR " )",
                                   sql_traced_pointer(tables));
    call.records.Clear();
    int32_t result = -1;
    if (InState(call, "GetSelectStarTables ", false)) {
        // The caller borrows the list without a share in it: the pointer holds only while some
        // shared reference, such as the one kept here, does.
        if (tables != nullptr) *tables = select_star_tables_.get();
        result = 0;
    }
    if (sql_statement_tracing_values())
        sql_statement_trace_values(call.statement_number,
                                   "SQLStatement::GetSelectStarTables( SelectStarTables='%" PRIxPTR "' ) returns %d",
                                   sql_traced_pointer(tables), result);
    return result;
}

int32_t SQLStatementDescription::GetValueStoreAddr(const SQLStatementCall& call, SQLExecTree* tree, int32_t column,
                                                   SQLValueStore** store) const {
    if (sql_statement_tracing_values())
        sql_statement_trace_values(call.statement_number,
                                   "SQLStatement::GetValueStoreAddr( ColumnNumber=%d pValueStore=%" PRIxPTR " )",
                                   column, sql_traced_pointer(store));
    call.records.Clear();
    int32_t result = -1;
    SQLValueStore* found = nullptr;
    // Stricter than InState: being prepared is not enough, because the stores are asked of an
    // execution tree. A null tree is answered with the same sequence record, which also protects
    // the call on `tree` below.
    if (call.state != SQLStatementState::kExecuted || tree == nullptr) {
        sql_add_sequence_error(call.records, "GetValueStoreAddr");
    } else if (ColumnChecked(call, "GetValueStoreAddr", "Invalid column numnber ", column)) {
        // The column was checked against the attached descriptors, so the tree is asked only for
        // numbers that the result has.
        found = tree->GetValueStoreAddr(column);
        if (store != nullptr) *store = found;
        result = 0;
    }
    if (sql_statement_tracing_values())
        sql_statement_trace_values(call.statement_number,
                                   "SQLStatement::GetValueStoreAddr( ValueStore=%" PRIxPTR " ) returns %d",
                                   sql_traced_pointer(found), result);
    return result;
}

}  // namespace tarv
