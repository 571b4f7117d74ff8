/*
 * Remembers where a fetch stood and executes the statement again from that point. SaveRetryValues
 * copies the value of each retry spec from the current row into the spec's saved store, and
 * retry_kind_ records which sort of point was taken. Retry later breaks the running tree and
 * executes again, in retry mode if values were saved. Both operations put their errors into
 * records_ and answer -1 on failure, and both refuse a statement without a retry clause.
 */
#include <string>

#include "sql/base/logger.h"
#include "sql/base/value_types.h"
#include "sql/exec/exec_tree.h"
#include "sql/plan/parse/retry_specs.h"
#include "sql/statement/prepared_statement.h"
#include "sql/statement/retry_value.h"
#include "sql/statement/statement.h"
#include "sql/statement/statement_trace.h"
#include "sql/wire/value_store.h"

namespace tarv {

// An array source is a multi-language value, of which the element at the given language is kept.
// With three elements, language 2 takes the last one, while language 3 or -1 returns early and
// `saved` keeps what it held.
void sql_save_retry_value(const SQLValueStore& source, int32_t language, SQLValueStore& saved) {
    if (source.GetType() != QUARL_ARRAY) {
        saved.Assign(source);
        return;
    }
    if (language < 0 || language >= source.GetCount()) return;
    const SQLValueStore& element = source.GetElement(language);
    if (element.IsNullValue() && element.GetType() != QUARL_ARRAY) {
        saved.SetNull();
        return;
    }
    // The bytes of a multi-language element start behind its language header.
    saved.SetString(element.GetBytes());
}

int32_t SQLStatement::SaveRetryValues() {
    sql_statement_trace(number_, "SQLStatement::SaveRetryValues()");
    records_.Clear();
    const int32_t result = Caught("SaveRetryValues", [&] {
        if (!OnOpenCursor("SaveRetryValues")) return -1;
        if (retry_setting_ == 0) {
            records_.Add("HYS03", 0, "SaveRetryValues called on a statement without retry clause", 0);
            return -1;
        }
        try {
            SaveRetryPoint();
            return 0;
        } catch (...) {
            sql_add_exception_record(records_, "SaveRetryValues");
            return -1;
        }
    });
    sql_statement_trace(number_, "SQLStatement::SaveRetryValues() returns %d", result);
    return result;
}

void SQLStatement::SaveRetryPoint() {
    switch (fetch_position_) {
        case kOnRow: {
            const int32_t language = language_parameter_->GetInteger();
            for (SQLRetrySpec& spec : *retry_specs_) {
                sql_save_retry_value(*spec.source, language, *spec.saved);
                if (sql_statement_tracing()) {
                    SQLLogger& log = SQLLogger::Instance();
                    log << "[" << number_ << "] Parameter " << spec.parameter->GetId() << " = ";
                    spec.saved->Print();
                    log << sql_endl;
                }
            }
            // Set after the loop, so that a copy that throws does not mark the values as saved.
            retry_kind_ = kRetryValuesSaved;
            return;
        }
        case kAfterLastRow:
            retry_kind_ = kRetryAfterLastRow;
            sql_statement_trace(number_, "RetryPoint set after last row");
            return;
        case kBeforeFirstRow:
            // No row is current here, so retry_kind_ and the values of an earlier save stay in
            // force.
            sql_statement_trace(number_, retry_kind_ == kRetryValuesSaved
                                             ? "Retry values unchanged since last SaveRetryValues"
                                             : "RetryPoint set before first row");
            return;
    }
}

void SQLStatement::AssignRetryValues() {
    for (SQLRetrySpec& spec : *retry_specs_) SQLParameter::CheckAssignable(*spec.parameter, *spec.saved);
}

int32_t SQLStatement::Retry() {
    sql_statement_trace(number_, "SQLStatement::Retry()");
    const int32_t result = Monitored(QueryPhase::kRetry, "Retry", [&] { return RetryWork(); });
    sql_statement_trace(number_, "SQLStatement::Retry() returns %d", result);
    return result;
}

int32_t SQLStatement::RetryWork() {
    if (retry_setting_ == 0) {
        records_.Add("HYS03", 0, "Retry called on a statement without retry clause", 0);
        return -1;
    }
    if (state_ != SQLStatementState::kExecuted) {
        sql_add_sequence_error(records_, "Retry");
        return -1;
    }
    // Before the first row the open execution is kept as it is, and the retry counts as done.
    if (fetch_position_ == kBeforeFirstRow) return 0;
    try {
        // The statement counts as prepared before Break runs, so an exception from Break or from
        // the checks leaves it prepared with no open cursor.
        cursor_open_ = false;
        state_ = SQLStatementState::kPrepared;
        tree_->Break();
        uint32_t rows = 0;
        if (retry_kind_ == kRetryValuesSaved) {
            AssignRetryValues();
            return ExecOrRetry(kRetryExecute, &rows);
        }
        return ExecOrRetry(kExecute, &rows);
    } catch (...) {
        sql_add_exception_record(records_, "Retry");
        return -1;
    }
}

}  // namespace tarv
