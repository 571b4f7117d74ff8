/*
 * Executes a prepared statement and reads its rows. Exec soft-closes overdue statements, prepares
 * this one again if it was itself soft-closed, and gives its parameters their values; from these
 * ExecOrRetryOnce makes a key that picks an execution tree: the one held, one from the prepared
 * statement's cache, or a new one built from the plan. The tree is attached to the session, given
 * its limits and deadline, and run. Fetch and SkipRows then read from that same tree, and need an
 * executed statement with an open cursor. The fetch position they share remembers the end of the
 * rows.
 */
#include <optional>
#include <string>

#include "db/client/client.h"
#include "env/settings/variables.h"
#include "env/texts/data_languages.h"
#include "env/time/clock.h"
#include "env/time/dates.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/row_source.h"
#include "sql/plan/context.h"
#include "sql/plan/nodes/retry_filter.h"
#include "sql/statement/lookup_column_descriptors.h"
#include "sql/statement/monitor_phase.h"
#include "sql/statement/prepared_statement.h"
#include "sql/statement/statement.h"
#include "sql/statement/statement_trace.h"
#include "sql/wire/value_store.h"
#include "util/process_state.h"

namespace tarv {

namespace {

constexpr uint32_t kHighestCompnr = 999;
// Handed to the tree's Prepare when the statement's mode has kSQLModeAnsi set: mode 0x10 gives 16,
// a mode without that bit gives 0.
constexpr int32_t kPrepareAnsiFlag = 16;

/// DELETE_VTREE "1" drops each plan once its first execution tree is built; read once per process, and again from
/// another environment.
bool dropping_plans() {
    // The optional lives on the heap and is not deleted here, so no destructor runs on it at
    // process exit. Any value other than "1" keeps the plans.
    static std::optional<bool>& dropping = forgettable(*new std::optional<bool>);
    if (!dropping) dropping = al_getenv("DELETE_VTREE") == "1";
    return *dropping;
}

/// The plan's retry filter filters only an execution from saved retry values.
void activate_retry_filter(SQLVTNode& filter, bool on) {
    auto* retry = dynamic_cast<SQLVTRetryFilter*>(&filter);
    // This call must not return, because the pointer is dereferenced right after it.
    if (retry == nullptr) sql_internal_error(__FILE__, __LINE__, "The statement's retry filter is no retry filter");
    retry->SetActivated(on);
}

// Called before and after the simplification, so that a trace shows what SimplifyTree changed.
void trace_tree(const char* title, SQLExecTree& tree) {
    SQLLogger& log = SQLLogger::Instance();
    if (!log.Traces(kSQLTraceExecTrees)) return;
    log << title << sql_endl;
    tree.PrintColumnDescriptors();
}

/// The columns of the row just fetched, one level indented.
void trace_row(SQLExecTree& tree, int32_t columns) {
    // Does not ask whether tracing is on; the caller does that once per fetch. The tree must be on
    // a row.
    SQLLogger& log = SQLLogger::Instance();
    log << sql_indent;
    for (int32_t column = 0; column < columns; ++column) {
        log << "[" << column << "] ";
        tree.GetValueStoreAddr(column)->Print();
        log << sql_endl;
    }
    log << sql_unindent;
}

}  // namespace

// The count goes through a local, so `rows` is written on failure too, and holds 0 when the
// execution never got as far as the tree.
int32_t SQLStatement::Exec(uint32_t compnr, uint32_t* rows) {
    sql_statement_trace(number_, "SQLStatement::Exec( Compnr=%u )", compnr);
    uint32_t processed = 0;
    const int32_t result = Monitored(QueryPhase::kExecute, "Exec", [&] {
        // What the sweep's soft closes leave in this statement's records is no outcome of this Exec.
        Sweep();
        records_.Clear();
        // Runs after the sweep, which may have soft-closed this very statement; ExecWork then
        // prepares it again.
        return ExecWork(compnr, &processed);
    });
    if (rows != nullptr) *rows = processed;
    sql_statement_trace(number_, "SQLStatement::Exec() returns %d nrows %u", result, processed);
    return result;
}

// Checks the state first, then the bindings, then the values, and changes the fetch position and
// the retry kind only once all of these have passed. An Exec refused because of an open cursor
// therefore leaves that cursor readable where it was.
int32_t SQLStatement::ExecWork(uint32_t compnr, uint32_t* rows) {
    // A soft-closed statement whose re-prepare failed has lost its text: it is as good as allocated.
    if (state_ == SQLStatementState::kAllocated || (state_ == SQLStatementState::kSoftClosed && !has_text_)) {
        sql_add_sequence_error(records_, "Exec");
        return -1;
    }
    if (state_ == SQLStatementState::kSoftClosed) {
        if (const int32_t result = PrepareAgain(); result != 0) return result;
    }
    if (cursor_open_) {
        records_.Add("24000", 0, "An open cursor is associated with the current statement", 0);
        return -1;
    }
    if (!parameters_.ReportUnbound(records_)) return -1;
    try {
        // The company check below reads the prepared statement's parameters, so the bound values
        // have to be there first.
        parameters_.AssignToPrepared();
        if (!CompanyNumbersValid(compnr)) return -1;
        SupplyOwnParameters(compnr);
        fetch_position_ = kBeforeFirstRow;
        // A new execution forgets an earlier retry point. This also makes AfterExecution reset the
        // fetch position, which it would not do for kRetryAfterLastRow.
        retry_kind_ = kRetryNormal;
        // A negative answer leaves its reason in qdm_errno; the throw turns it into a diagnostic
        // record through the handler below.
        if (c_ex_fet_check_transaction(session_id_) < 0) throw SQLExQDMError(qdm_errno);
        // Comes after the parameters have received this execution's values, here as in
        // BuildExecTree.
        prepared_->tree_data.CalculateMinimalTableCompnrSets();
    } catch (...) {
        sql_add_exception_record(records_, "Exec");
        return -1;
    }
    return ExecOrRetry(kExecute, rows);
}

// Goes through SoftPrepare, which keeps the parameters and bindings, so the caller need not bind
// again. After a failure has_text_ is false, and a later Exec of the soft-closed statement answers
// with a sequence error instead of trying an empty text.
int32_t SQLStatement::PrepareAgain() {
    const std::string text = text_;
    const int32_t result = SoftPrepare(text.c_str(), session_id_, mode_);
    if (result != 0) {
        text_.clear();
        text_hash_.reset();
        has_text_ = false;
    }
    return result;
}

// Accepts 0 to 999, both for the company of the Exec and for each parameter used as a company
// number. The first bad one ends the check with a single record. The message prints the number as
// signed, so 4294967295 appears as -1.
bool SQLStatement::CompanyNumbersValid(uint32_t compnr) {
    if (compnr > kHighestCompnr) {
        records_.Add("HYS00", 0, "Invalid company number " + std::to_string(static_cast<int32_t>(compnr)), 0);
        return false;
    }
    for (SQLParameter* parameter : *compnr_parameters_) {
        // A company number bound as NULL names no company.
        if (parameter->IsNull()) {
            records_.Add("HYS00", 0, "Invalid company number NULL", 0);
            return false;
        }
        const int32_t value = parameter->GetInteger();
        if (value < 0 || value > static_cast<int32_t>(kHighestCompnr)) {
            records_.Add("HYS00", 0, "Invalid company number " + std::to_string(value), 0);
            return false;
        }
    }
    return true;
}

// Fills the parameters that the caller does not bind: company, data language, date and times. The
// language parameter must exist, whereas the others are supplied only if the statement has them.
// Without data languages the language is -1, so the tree key does not vary with it.
void SQLStatement::SupplyOwnParameters(uint32_t compnr) {
    const SQLVTreeData& data = TreeData();
    if (company_parameter_ != nullptr) SQLParameter::AssignChecked(*company_parameter_, static_cast<int32_t>(compnr));
    SQLParameter::AssignChecked(*language_parameter_, al_data_langs_used() ? al_current_lang() : -1);
    if (SQLParameter* date = data.GetUsedDateParameter()) SQLParameter::AssignChecked5(*date, al_today());
    if (SQLParameter* now = data.GetUsedUtcTimeParameter()) SQLParameter::AssignChecked6(*now, al_time());
    if (SQLParameter* start = data.GetUsedTransactionTimeParameter())
        SQLParameter::AssignChecked6(*start, c_transaction_start_time(session_id_));
    last_compnr_ = compnr;
}

// Reads the parameters, so they must have been supplied before. For example, an Exec for company
// 100 with a company parameter, no other company numbers and no data languages gives retry 0,
// compnr 100, empty compnr_values and data_language -1. Without a company parameter compnr is -1
// for every company. The dependence stays unknown until a tree has been built.
SQLExecTreeKey SQLStatement::MakeExecTreeKey(ExecMode mode) const {
    SQLExecTreeKey key;
    key.retry = mode == kRetryExecute ? 1 : 0;
    key.compnr = company_parameter_ != nullptr ? company_parameter_->GetInteger() : -1;
    for (const SQLParameter* parameter : *compnr_parameters_) key.compnr_values.push_back(parameter->GetInteger());
    key.data_language = language_parameter_->GetInteger();
    key.language_use = prepared_->language_dependent ? SQLExecTreeKey::kLanguageUsed : SQLExecTreeKey::kLanguageIgnored;
    key.dependence = SQLExecTreeKey::kDependenceUnknown;
    return key;
}

// The barrier for the whole execution: what the steps below throw becomes one record and -1.
// Failures that return a result have already added their own record.
int32_t SQLStatement::ExecOrRetry(ExecMode mode, uint32_t* rows) {
    try {
        return ExecOrRetryOnce(mode, rows, true);
    } catch (...) {
        sql_add_exception_record(records_, "ExecOrRetry");
        return -1;
    }
}

int32_t SQLStatement::ExecOrRetryOnce(ExecMode mode, uint32_t* rows, bool may_rebuild) {
    SQLExecTreeKey key = MakeExecTreeKey(mode);
    if (tree_ != nullptr) {
        if (current_key_ && SQLExecTreeKeyTraits::Match(*current_key_, key)) {
            // A held tree that matches may still be attached from the previous execution; the
            // Attach below is then skipped.
            LogCache("Reuse current execution tree.");
        } else {
            LogCache("Cannot reuse current execution tree.");
            // A tree has to be closed before it goes to the cache, because whoever takes it out
            // again treats it as not attached.
            if (attached_) {
                attached_ = false;
                tree_->Close();
            }
            // A tree without a key could not be found again, so it is not cached but destroyed by
            // the reset below.
            if (current_key_) prepared_->trees.Insert(std::move(*current_key_), std::move(tree_));
            current_key_.reset();
            tree_.reset();
        }
    }
    if (tree_ == nullptr) {
        SQLExecTreeKey stored;
        try {
            // Take reports a miss by throwing, which leads to the build. On a hit the key the tree
            // was stored under becomes the current one, since it carries the dependence learned
            // when the tree was built, which the freshly made key lacks.
            tree_ = prepared_->trees.Take(key, &stored);
            LogCache("Execution tree from cache.");
            attached_ = false;
            current_key_ = std::move(stored);
        } catch (const RecyclerExNotExists&) {
            LogCache("No matching execution tree in cache.");
            if (const int32_t result = BuildExecTree(mode, key); result != 0) {
                AfterExecution();
                return result;
            }
            current_key_ = std::move(key);
        }
    }
    if (!attached_) {
        try {
            tree_->Attach(session_id_);
        } catch (const SQLExInvalidExecTree&) {
            // One fresh tree is built; a second invalid one is the error.
            tree_.reset();
            current_key_.reset();
            if (!may_rebuild) throw;
            return ExecOrRetryOnce(mode, rows, false);
        }
        attached_ = true;
    }
    // The limits are set again at every execution, also on a reused tree, since the set size and
    // the buffer size may have changed since.
    if (IsQuery() && !ApplyRowLimits()) {
        AfterExecution();
        return -1;
    }
    tree_->SetTimeOut(Deadline());
    const int32_t count = tree_->Exec();
    *rows = static_cast<uint32_t>(count);
    int32_t result = 0;
    if (!IsQuery()) {
        // An UPDATE or DELETE that touched no row answers 100. A query answers 0 here even if it
        // is empty; its first Fetch gives the 100.
        if (count == 0) result = 100;
    } else {
        cursor_open_ = true;
        // The value stores belong to the tree, which may differ from that of the last execution,
        // so every specification gets its column's address anew.
        if (retry_setting_ != 0 && retry_specs_ != nullptr)
            for (SQLRetrySpec& spec : *retry_specs_) spec.source = tree_->GetValueStoreAddr(spec.column);
    }
    state_ = SQLStatementState::kExecuted;
    AfterExecution();
    return result;
}

// Turns the plan into a tree ready to attach. On success it sets tree_ and completes the key's
// dependence; a build that throws leaves tree_ empty.
int32_t SQLStatement::BuildExecTree(ExecMode mode, SQLExecTreeKey& key) {
    if (prepared_->plan == nullptr) {
        // The plan was dropped after its first tree: the text is prepared again, and the new prepared statement's
        // parameters receive this execution's values.
        state_ = SQLStatementState::kSoftClosed;
        if (const int32_t result = PrepareAgain(); result != 0) return result;
        parameters_.AssignToPrepared();
        SupplyOwnParameters(last_compnr_);
        if (mode == kRetryExecute) AssignRetryValues();
        prepared_->tree_data.CalculateMinimalTableCompnrSets();
    }
    SQLVTreeData& data = prepared_->tree_data;
    // Set in both directions, because the plan outlives one build: a tree for a plain Exec built
    // after one for a retry would otherwise inherit the active filter.
    if (retry_setting_ != 0 && retry_filter_ != nullptr) activate_retry_filter(*retry_filter_, mode == kRetryExecute);
    const SQLStatementSources& plugged = sql_statement_sources();
    if (plugged.fetches == nullptr || plugged.role_conditions == nullptr)
        throw SQLExUnsupported("no table fetches or role conditions are plugged in");
    // Cleared so that a non-zero value after CreateExecTree can only come from this build; it then
    // decides whether the key says that the tree depends on the language.
    data.language_used = 0;
    const SQLVTCreateRSContext context{.mode = static_cast<int32_t>(mode_),
                                       .session_id = session_id_,
                                       .combo_allowed = plugged.combo_allowed,
                                       .fetches = plugged.fetches,
                                       .role_conditions = plugged.role_conditions};
    std::unique_ptr<SQLExecTree> tree = prepared_->plan->CreateExecTree(context);
    key.dependence = data.language_used != 0 ? SQLExecTreeKey::kLanguageUsed : SQLExecTreeKey::kLanguageIgnored;
    SQLRSLookupColDescsVisitor lookup;
    tree->Accept(lookup);
    if (dropping_plans()) {
        prepared_->plan.reset();
        // The filter is a node of the plan just destroyed, so the pointer must not survive it.
        retry_filter_ = nullptr;
        data.RemoveAllTables();
    }
    trace_tree("SQL execution tree before optimization:", *tree);
    // May answer a different root. The unique_ptr then has to let go of the old one before taking
    // over the new one; if the root is the same, ownership stays as it is.
    SQLExecTree* root = tree->SimplifyTree();
    if (root != tree.get()) {
        // The old root took itself out of the tree it handed back.
        (void)tree.release();
        tree.reset(root);
    }
    trace_tree("SQL execution tree after optimization:", *tree);
    SQLRSPrepareInfo info((mode_ & kSQLModeAnsi) != 0 ? kPrepareAnsiFlag : 0, static_cast<int32_t>(number_));
    tree->Prepare(info);
    tree_ = std::move(tree);
    attached_ = false;
    return 0;
}

// Only the exceptions of the row count become a record here; others go up to ExecOrRetry.
bool SQLStatement::ApplyRowLimits() {
    if (const std::optional<SQLSetSize>& set_size = TreeData().GetSetSize()) {
        int32_t most = 0;
        try {
            most = set_size->GetMaxRows();
        } catch (const SQLException& error) {
            records_.Add(error.GetSQLState(), error.GetNativeError(), error.GetMessage(), 0);
            return false;
        }
        tree_->SetMaxRows(most);
    }
    // A negative size means none was set, and the tree keeps its own.
    if (settings_.BufferSize() >= 0) tree_->SetBufferSize(settings_.BufferSize());
    return true;
}

// The statement's own time-out goes first; a negative one defers to the transaction's, which
// counts from 1 second up. 0 as the result means no deadline. For example, with no time-out of its
// own, a transaction time-out of 30 and a clock at 1000, the deadline is 1030. The sum is
// unsigned, so it wraps instead of overflowing.
int64_t SQLStatement::Deadline() const {
    int32_t time_out = settings_.TimeOut();
    if (time_out < 0) {
        const std::optional<int32_t> transaction = c_get_transaction_timeout(session_id_);
        time_out = transaction.has_value() && *transaction >= 1 ? *transaction : 0;
    }
    if (time_out == 0) return 0;
    // The time of day plus the time-out, in 32 bits as the deadline has always been computed.
    const auto deadline =
        static_cast<int32_t>(static_cast<uint32_t>(al_stamp().seconds) + static_cast<uint32_t>(time_out));
    return deadline;
}

void SQLStatement::AfterExecution() {
    // After a retry point recorded behind the last row the position is left alone, so that a
    // cursor already at its end stays there.
    if (retry_kind_ != kRetryAfterLastRow) fetch_position_ = kBeforeFirstRow;
}

// Tells two errors apart: a statement not executed gives a sequence error, an executed one without
// a cursor gives "24000".
bool SQLStatement::OnOpenCursor(const char* operation) {
    if (state_ != SQLStatementState::kExecuted) {
        sql_add_sequence_error(records_, operation);
        return false;
    }
    if (!cursor_open_) {
        records_.Add("24000", 0, "There is no open cursor associated with the current statement", 0);
        return false;
    }
    return true;
}

int32_t SQLStatement::Fetch() {
    // Most rows come from an open cursor with its rows not yet at their end, watched by neither the trace nor the
    // query monitor: they need the tree's row and its diagnostics, and nothing of the rest below.
    if (!sql_statement_tracing() && !qmon_enabled() && state_ == SQLStatementState::kExecuted && cursor_open_ &&
        fetch_position_ != kAfterLastRow) [[likely]] {
        // This path goes around Monitored, so it has to clear the records and catch exceptions
        // itself. A fetch that throws leaves the position unchanged.
        records_.Clear();
        try {
            const bool row = tree_->Fetch() != 0;
            fetch_position_ = row ? kOnRow : kAfterLastRow;
            return row ? 0 : 100;
        } catch (...) {
            sql_add_exception_record(records_, "Fetch");
            return -1;
        }
    }
    return WatchedFetch();
}

int32_t SQLStatement::WatchedFetch() {
    // Tested once, as it is for every row: the call of the trace costs more than the test. A fetch whose call was
    // not traced shows neither its row nor its result.
    const bool tracing = sql_statement_tracing();
    if (tracing) sql_statement_trace(number_, "SQLStatement::Fetch()");
    const int32_t result = Monitored(QueryPhase::kFetch, "Fetch", [&] {
        // A row of an open cursor needs no call to find that it is one.
        const bool on_cursor = state_ == SQLStatementState::kExecuted && cursor_open_;
        if (!on_cursor && !OnOpenCursor("Fetch")) return -1;
        // Past the end the tree is not asked again; every further Fetch answers 100 until another
        // execution resets the position.
        if (fetch_position_ == kAfterLastRow) return 100;
        try {
            if (tree_->Fetch() == 0) {
                fetch_position_ = kAfterLastRow;
                return 100;
            }
            fetch_position_ = kOnRow;
            if (tracing) trace_row(*tree_, description_.ResultColumns());
            return 0;
        } catch (...) {
            sql_add_exception_record(records_, "Fetch");
            return -1;
        }
    });
    if (tracing) sql_statement_trace(number_, "SQLStatement::Fetch() returns %d", result);
    return result;
}

int32_t SQLStatement::SkipRows(uint32_t rows, uint32_t* skipped) {
    sql_statement_trace(number_, "SQLStatement::SkipRows(%u)", rows);
    // Set first, so that every early return leaves 0 in it.
    if (skipped != nullptr) *skipped = 0;
    const int32_t result = Monitored(QueryPhase::kFetch, "SkipRows", [&] {
        if (!OnOpenCursor("SkipRows")) return -1;
        if (fetch_position_ == kAfterLastRow) return 100;
        try {
            const auto wanted = static_cast<int32_t>(rows);
            const int32_t count = tree_->SkipRows(wanted);
            if (skipped != nullptr) *skipped = static_cast<uint32_t>(count);
            // Fewer rows than wanted means that the end was reached. With 4 rows left, skipping 10
            // reports 4, answers 100 and marks the end; with exactly 10 left it answers 0, and the
            // next Fetch finds the end.
            fetch_position_ = count < wanted ? kAfterLastRow : kOnRow;
            if (sql_statement_tracing()) {
                SQLLogger& log = SQLLogger::Instance();
                log << sql_indent << "Skipped " << count << " rows " << sql_endl << sql_unindent;
            }
            return count < wanted ? 100 : 0;
        } catch (...) {
            sql_add_exception_record(records_, "SkipRows");
            return -1;
        }
    });
    sql_statement_trace(number_, "SQLStatement::SkipRows() returns %d", result);
    return result;
}

}  // namespace tarv
