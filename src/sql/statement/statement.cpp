/*
 * Takes a statement's text through its life: a prepare fetches the prepared statement from the
 * shared cache or parses it anew, and a break, soft close or close gives it back. The prepares run
 * through doPrepare and PrepareWork, which calls TakeFromCache, then Parse if no plan was found,
 * then AdoptTreeData. The way back is GiveBack, which first shelves the execution tree inside the
 * prepared statement and then hands that to the cache. A soft close keeps text, bound values and
 * description, so that a soft prepare can go on from them, while a full release drops them. The
 * cache and the soft-close settings are shared by all statements through
 * sql_statement_cache_state.
 */
#include "sql/statement/statement.h"

#include <exception>
#include <functional>
#include <utility>

#include "db/query/monitor.h"
#include "db/query/query_ids.h"
#include "env/time/clock.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/settings.h"
#include "sql/exec/exec_tree.h"
#include "sql/parser/parser.h"
#include "sql/plan/parse/scope.h"
#include "sql/statement/exec_tree_key.h"
#include "sql/statement/prepared_statement.h"
#include "sql/statement/statement_registry.h"
#include "sql/statement/statement_trace.h"

namespace tarv {

namespace {

// The static is made at the first call, so sources can be plugged in at any point of the program's
// start.
SQLStatementSources& sources() {
    static SQLStatementSources plugged;
    return plugged;
}

// Holds SQLParseStatement until another parser is set; Parse reads it anew each time, so a
// replacement serves from the next parse on.
SQLStatementParser& parser() {
    static SQLStatementParser grammar = SQLParseStatement;
    return grammar;
}

// Callers build their text before the trace check here, so a costly line is better guarded by the
// caller too, as LogCache does.
void log_line(std::string_view text) {
    SQLLogger& log = SQLLogger::Instance();
    if (!log.Traces(kSQLTraceStatementCache)) return;
    log << text << sql_endl;
}

/// Reads the soft-close setting at the first Prepare of the process.
void read_soft_close_setting() {
    SQLStatementCacheState& state = sql_statement_cache_state();
    if (state.soft_close_read) return;
    // A read that runs out of memory is tried again by the next Prepare.
    const int32_t delay = sql_resource_soft_close_delay();
    state.soft_close_read = true;
    // kSoftCloseOff leaves soft closing disabled. Any other value below 1 becomes 0, which makes
    // AfterBreak soft close at every break, while 30 stays 30 and leaves repeated breaks to Sweep.
    if (delay == kSoftCloseOff) return;
    state.soft_close_enabled = true;
    state.soft_close_delay = delay < 1 ? 0 : delay;
    state.earliest_pending = SQLStatementCacheState::kNoneWaiting;
}

// Pairs the specifications by position, so nothing is copied when the two lists differ in count.
// The old prepared statement must still be alive, since its saved values are read here.
void carry_retry_values(SQLPreparedStatement& old, SQLRetrySpecList* specs) {
    SQLRetrySpecList* saved = old.tree_data.GetRetrySpecs();
    if (saved == nullptr || specs == nullptr || saved->Count() != specs->Count()) return;
    auto from = saved->begin();
    for (SQLRetrySpec& spec : *specs) {
        if (from->saved != nullptr && spec.saved != nullptr) spec.saved->Assign(*from->saved);
        ++from;
    }
}

}  // namespace

void sql_set_statement_sources(const SQLStatementSources& plugged) {
    sources() = plugged;
}

// The reference is to the one plugged object, so a holder sees what a later
// sql_set_statement_sources puts there.
const SQLStatementSources& sql_statement_sources() {
    return sources();
}

void sql_set_statement_parser(SQLStatementParser grammar) {
    parser() = grammar;
}

// Draws from the same sequence as the constructor, so a number taken here is not given to a
// statement as well.
uint32_t sql_statement_number_next() {
    return qp_next_query_id();
}

SQLStatement::SQLStatement() : number_(qp_next_query_id()) {
    sql_statement_trace(number_, "SQLStatement::Constructor");
}

SQLStatement::~SQLStatement() {
    sql_statement_trace(number_, "SQLStatement::Destructor");
    // No caller is left to read what fails here.
    ReleaseInFull("Destructor");
}

// Needs a held prepared statement: prepared_ is null before the first prepare and after a soft
// close or release.
const SQLVTreeData& SQLStatement::TreeData() const {
    return prepared_->tree_data;
}

bool SQLStatement::IsQuery() const {
    return prepared_ != nullptr && prepared_->tree_data.statement_type == SQLVTreeData::kSelect;
}

// This is the number of the statement that parsed the text, which need not be this one. If
// statement 12 takes from the cache what statement 7 parsed, the answer is 7, while the
// diagnostics of 12 still carry 12.
int32_t SQLStatement::GetQueryId() const {
    return prepared_ != nullptr ? prepared_->query_id : 0;
}

void SQLStatement::LogCache(const char* text) const {
    if (!SQLLogger::Instance().Traces(kSQLTraceStatementCache)) return;
    log_line("[" + std::to_string(number_) + "] " + text);
}

// Prepare

int32_t SQLStatement::Prepare(const char* text, int32_t session_id, uint32_t mode) {
    sql_statement_trace(number_, "SQLStatement::Prepare( SessionId=%d Mode=%u )", session_id, mode);
    sql_statement_trace(number_, "StatementText:");
    sql_statement_trace(number_, "%s", text != nullptr ? text : "");
    int32_t result = -1;
    {
        // The block ends the parse phase before the result is traced, and keeps it open while the
        // text is noted.
        SQLMonitorPhase phase(number_, QueryPhase::kParse);
        result = CopiedAndPrepared(text, session_id, mode, true);
        // A failed prepare is noted too, so that its phase shows which text failed.
        if (qmon_enabled()) qmon_query_text(number_, session_id, text != nullptr ? text : "");
    }
    sql_statement_trace(number_, "SQLStatement::Prepare() returns %d", result);
    return result;
}

// Differs from Prepare in passing hard as false, which lets a soft-closed statement keep its bound
// values and select lists. It neither opens a monitor phase nor reads the soft-close setting.
int32_t SQLStatement::SoftPrepare(const char* text, int32_t session_id, uint32_t mode) {
    sql_statement_trace(number_, "SQLStatement::SoftPrepare( SessionId=%d Mode=%u )", session_id, mode);
    sql_statement_trace(number_, "StatementText:");
    sql_statement_trace(number_, "%s", text != nullptr ? text : "");
    const int32_t result = CopiedAndPrepared(text, session_id, mode, false);
    sql_statement_trace(number_, "SQLStatement::SoftPrepare() returns %d", result);
    return result;
}

int32_t SQLStatement::CopiedAndPrepared(const char* text, int32_t session_id, uint32_t mode, bool hard) {
    // The statement's own text may be the argument, and the prepare frees it first.
    std::string copy;
    std::string_view given = text != nullptr ? text : "";
    // std::less_equal orders unrelated pointers too, where the built-in comparison gives an
    // unspecified result.
    const std::less_equal<const char*> at_most;
    // The end position counts as own, because an empty text_ passed back points exactly there.
    // With 8 characters in text_, the offsets 0 to 8 are its own.
    const bool own = text != nullptr && at_most(text_.data(), text) && at_most(text, text_.data() + text_.size());
    try {
        if (hard) read_soft_close_setting();
        // Evaluated from the right: the characters are copied first, then the view is pointed at
        // the copy, which outlives the call to doPrepare.
        if (own) given = copy = given;
    } catch (...) {
        // doPrepare, which otherwise clears the old records, is not reached on this path.
        records_.Clear();
        sql_add_exception_record(records_, "doPrepare");
        return -1;
    }
    return doPrepare(given, session_id, mode, hard);
}

int32_t SQLStatement::doPrepare(std::string_view text, int32_t session_id, uint32_t mode, bool hard) {
    records_.Clear();
    // Refused before anything is released, so the open cursor and its tree stay usable.
    if (cursor_open_) {
        records_.Add("24000", 0, "An open cursor is associated with the current statement", 0);
        return -1;
    }
    // A soft prepare of a soft-closed statement ends just the registration, which PrepareWork
    // makes again; the parameter entries and description stay for AdoptTreeData and Parse. A hard
    // prepare of the same statement starts from nothing.
    if (state_ == SQLStatementState::kSoftClosed && !hard) {
        Unregister();
    } else if (state_ != SQLStatementState::kAllocated) {
        // What fails while the old tree ends stays in the records beside the prepare's outcome.
        ReleaseInFull("doPrepare");
    }
    try {
        PrepareWork(text, session_id, mode, hard);
    } catch (...) {
        sql_add_exception_record(records_, "doPrepare", true);
        // A prepared statement taken before the failure serves no later prepare of another text; the description
        // must not point into it.
        if (state_ != SQLStatementState::kPrepared) {
            // What was taken from the cache is destroyed here and not given back, so the next
            // prepare of that text parses it again.
            prepared_.reset();
            description_.Detach();
        }
        return -1;
    }
    return 0;
}

void SQLStatement::PrepareWork(std::string_view text, int32_t session_id, uint32_t mode, bool hard) {
    // Read now, because state_ becomes kPrepared further down.
    const bool keep_parameters = state_ == SQLStatementState::kSoftClosed && !hard;
    std::string taken;
    std::optional<uint32_t> hash;
    if (prepared_ == nullptr) hash = TakeFromCache(text, mode, hard, taken);
    // A prepared statement from the cache can come without its plan. Parse then replaces it and
    // keeps its query id.
    if (prepared_ == nullptr || prepared_->plan == nullptr) Parse(text, mode, hard);

    // The cache's copy of a text found there, equal to it, serves as the statement's own.
    if (!taken.empty()) {
        text_ = std::move(taken);
    } else {
        text_ = text;
    }
    // Kept so that giving the statement back need not hash the text again. It is empty when no
    // lookup took place, as in the prepare that creates the cache, and ReturnPreparedStatement
    // then computes it.
    text_hash_ = hash;
    has_text_ = true;
    AdoptTreeData(keep_parameters);
    try {
        // The state changes only after the registration succeeded. If it throws, state_ is still
        // the old one, and doPrepare sees from it that the prepared statement must go.
        sql_register_statement(session_id, *this);
    } catch (...) {
        session_id_ = 0;
        throw;
    }
    session_id_ = session_id;
    registered_ = true;
    mode_ = mode;
    state_ = SQLStatementState::kPrepared;
    // Marks that the first break after a hard prepare soft closes at once (AfterBreak). A soft
    // prepare leaves the mark alone, otherwise the delay would never come into use.
    if (hard) last_use_time_ = kPreparedNotBroken;
}

// Sets prepared_ on a hit and leaves it null otherwise. The result is the text's hash whenever a
// lookup was made, hit or miss, and empty when there was no cache to ask. The first call without a
// cache reads the capacity and creates it.
std::optional<uint32_t> SQLStatement::TakeFromCache(std::string_view text, uint32_t mode, bool hard,
                                                    std::string& taken) {
    SQLStatementCacheState& state = sql_statement_cache_state();
    if (state.cache != nullptr) {
        std::unique_ptr<SQLPreparedStatement> found;
        uint32_t hash = 0;
        try {
            // A miss arrives as an exception, and the hash is still returned so that the later
            // insert can use it.
            found = state.cache->Take(text, &taken, hash);
        } catch (const RecyclerExNotExists&) {
            return hash;
        }
        // The cache looks up by text alone, so the mode is compared here. An entry of another mode
        // has already left the cache and is destroyed on return; the caller then parses under the
        // wanted mode.
        if (found->mode != mode) return hash;
        prepared_ = std::move(found);
        SQLVTreeData& data = prepared_->tree_data;
        // A hard prepare takes the prepared statement's select lists (AdoptTreeData), a soft one gives its own.
        if (!hard && description_.SelectTargets() != nullptr) {
            data.SetNamedItems(description_.SelectTargets());
            data.SetSelectStarTables(description_.SelectStarTables());
        }
        return hash;
    }
    // The capacity is read once in the process, so a setting of 0 keeps caching off for good.
    if (state.capacity_read) return std::nullopt;
    state.capacity_read = true;
    int32_t capacity = sql_resource_stmt_cache_size();
    if (capacity == 0) {
        log_line("SQL Statement cache disabled");
        return std::nullopt;
    }
    // A negative setting such as -1 means the default capacity, unlike 0, which disables the
    // cache. The new cache is empty, so this call needs no lookup.
    if (capacity < 0) capacity = kSQLDefaultStatementCacheCapacity;
    state.cache = std::make_unique<SQLStatementCache>(capacity);
    log_line("SQL Statement cache size: " + std::to_string(capacity));
    return std::nullopt;
}

// Everything is built in a fresh prepared statement that becomes prepared_ in the last step. When
// a step throws, prepared_ is null and both the old and the half-built one are destroyed.
void SQLStatement::Parse(std::string_view text, uint32_t mode, bool hard) {
    // A dropped plan is parsed anew into a fresh prepared statement: the trees cached for the old parse read its
    // parameters and go with it.
    const bool reparse = prepared_ != nullptr;
    auto fresh =
        std::make_unique<SQLPreparedStatement>(reparse ? prepared_->query_id : static_cast<int32_t>(number_), mode);
    // What a retry saved lives on in the new parse's retry specifications.
    std::unique_ptr<SQLPreparedStatement> reparse_saved = std::move(prepared_);
    SQLVTreeData& data = fresh->tree_data;
    SQLLogger& log = SQLLogger::Instance();
    // Zeroed before parsing and read after the name mapping, so that language_dependent covers
    // both steps.
    data.language_used = 0;
    std::unique_ptr<SQLVTObject> root = parser()(text, mode, data);
    auto* node = dynamic_cast<SQLVTNode*>(root.get());
    if (node == nullptr) sql_internal_error(__FILE__, __LINE__, "The statement's parse gave no plan node");
    // root gives up the object only after the cast has succeeded; until then it still owns it, so
    // an error thrown above does not leak it.
    root.release();
    SQLVTNodePtr plan(node);
    if (log.Traces(kSQLTraceParse)) {
        log << "SQL validated tree after parse:" << sql_endl;
        plan->Dump();
    }
    SQLVTScopeStack scopes;
    sql_map_names(plan, scopes, data, sql_map_flags(static_cast<int32_t>(mode)),
                  where_used_hook_ ? &where_used_hook_ : nullptr);
    fresh->language_dependent = data.language_used != 0;
    if ((mode & kSQLModeAnsi) != 0) data.CheckAnsiCompnrRestrictions();
    // On a first hard parse the description takes over the new select lists, which
    // TraceResolvedPlan reads through it. Otherwise the lists it already holds are put into the
    // new tree data; if it holds none, the data keeps its own until AdoptTreeData attaches them.
    if (hard && !reparse) {
        description_.Attach(data);
    } else if (description_.SelectTargets() != nullptr) {
        data.SetNamedItems(description_.SelectTargets());
        data.SetSelectStarTables(description_.SelectStarTables());
    }
    if (log.Traces(kSQLTraceParse)) TraceResolvedPlan(*plan);
    plan->Check();
    // The descriptors are copied into the tree data, so they remain available after the plan is
    // dropped.
    if (data.statement_type == SQLVTreeData::kSelect) {
        std::vector<ColumnDescriptor> descriptors;
        const int32_t columns = plan->GetNumCols();
        descriptors.reserve(static_cast<size_t>(columns));
        for (int32_t column = 0; column < columns; ++column) descriptors.push_back(*plan->GetColumnDescriptor(column));
        data.SetResultDescriptors(std::move(descriptors));
    }
    fresh->plan = std::move(plan);
    if (reparse_saved != nullptr) carry_retry_values(*reparse_saved, data.GetRetrySpecs());
    prepared_ = std::move(fresh);
}

// Logs unconditionally, so the caller checks the parse trace first. An unnamed derived first
// column appears as "[0] <NULL> (derived)".
void SQLStatement::TraceResolvedPlan(const SQLVTNode& plan) const {
    SQLLogger& log = SQLLogger::Instance();
    log << "SQL validated tree after resolving column names:" << sql_endl;
    plan.Dump();
    const std::shared_ptr<SQLVTNamedItems>& targets = description_.SelectTargets();
    if (targets != nullptr && !targets->empty()) {
        log << "SQL Select targets:" << sql_endl << sql_indent;
        for (size_t index = 0; index < targets->size(); ++index) {
            const SQLVTNamedItem& target = (*targets)[index];
            log << "[" << std::to_string(index) << "] " << (target.name ? *target.name : std::string("<NULL>"))
                << (target.derived != 0 ? " (derived)" : "") << sql_endl;
        }
        log << sql_unindent;
    }
    const std::shared_ptr<SQLSelectStarTables>& stars = description_.SelectStarTables();
    if (stars != nullptr && !stars->empty()) {
        log << "SQL Select star tables:" << sql_endl << sql_indent;
        for (const SQLSelectStarTable& table : *stars)
            log << " Name: " << table.table_name << " ForUpdate: " << (table.for_update != 0 ? "True" : "False")
                << sql_endl;
        log << sql_unindent;
    }
}

// Apart from retry_setting_, what is taken here points into prepared_'s tree data and holds only
// while the statement owns it; ReturnPreparedStatement clears these pointers.
void SQLStatement::AdoptTreeData(bool keep_parameters) {
    SQLVTreeData& data = prepared_->tree_data;
    description_.Attach(data);
    company_parameter_ = data.GetUsedCompanyParameter();
    language_parameter_ = &data.GetLanguageParameter();
    compnr_parameters_ = &data.GetCompnrParameters();
    retry_filter_ = data.GetRetryFilter();
    retry_specs_ = data.GetRetrySpecs();
    retry_setting_ = data.GetRetryKind();

    std::vector<SQLParameter*> parameters;
    std::vector<std::optional<std::string>> names;
    for (const SQLVTreeData::NamedParameter& entry : data.GetNamedParameters()) {
        parameters.push_back(entry.parameter.get());
        names.push_back(entry.name);
    }
    // Refresh points the kept entries at the new parameters, so values bound before a soft close
    // survive. The two vectors run in parallel, one name or none for each parameter.
    if (keep_parameters)
        parameters_.Refresh(parameters, names);
    else
        parameters_.Build(parameters, names);
}

// Release and soft close

void SQLStatement::Unregister() {
    // The session id is needed for the removal and is therefore cleared after it. The flag makes a
    // repeated call harmless.
    if (registered_) sql_unregister_statement(session_id_, *this);
    registered_ = false;
    session_id_ = 0;
}

// Ends the tree's execution and stores it in the prepared statement's own tree cache, so it must
// run before prepared_ is given away. Answers false only when ending the execution threw.
bool SQLStatement::ShelveExecTree(const char* operation) {
    if (tree_ == nullptr) return true;
    try {
        if (state_ == SQLStatementState::kExecuted && cursor_open_) {
            // The flags are cleared before the calls, so a throw does not leave a cursor marked
            // open on a tree that is then destroyed.
            cursor_open_ = false;
            state_ = SQLStatementState::kPrepared;
            tree_->Break();
        }
        if (attached_) {
            attached_ = false;
            tree_->Close();
        }
    } catch (...) {
        sql_add_exception_record(records_, operation);
        // A tree that failed to end its execution serves no other.
        tree_.reset();
        current_key_.reset();
        return false;
    }
    // A tree without a key cannot be found again and is destroyed below. After the move
    // current_key_ still counts as set, hence the reset.
    if (current_key_ && prepared_ != nullptr) prepared_->trees.Insert(std::move(*current_key_), std::move(tree_));
    current_key_.reset();
    tree_.reset();
    return true;
}

// With text_goes the text itself moves into the cache as the key; otherwise it is copied, because
// a soft-closed statement needs it to prepare again. Without a cache the prepared statement is
// destroyed.
void SQLStatement::ReturnPreparedStatement(bool text_goes) {
    SQLStatementCache* cache = sql_statement_cache_state().cache.get();
    company_parameter_ = nullptr;
    language_parameter_ = nullptr;
    compnr_parameters_ = nullptr;
    retry_filter_ = nullptr;
    retry_specs_ = nullptr;
    if (cache == nullptr) {
        prepared_.reset();
        return;
    }
    try {
        // Must come before text_ is moved from.
        if (!text_hash_) text_hash_ = SQLStatementCache::Hash(text_);
        const uint32_t hash = *text_hash_;
        if (text_goes) {
            text_hash_.reset();
            cache->Insert(std::move(text_), std::move(prepared_), hash);
        } else {
            cache->Insert(text_, std::move(prepared_), hash);
        }
    } catch (const std::bad_alloc&) {
        // The key's copy failed: the entry is lost, and the next prepare of the text parses again.
    }
    // Still holds the prepared statement if the failure came before the cache took it.
    prepared_.reset();
}

// A tree that fails to end does not stop the prepared statement from going back to the cache; the
// failure shows just in the result and the records.
bool SQLStatement::GiveBack(const char* operation, bool text_goes) {
    bool ok = true;
    if (prepared_ != nullptr) {
        ok = ShelveExecTree(operation);
        ReturnPreparedStatement(text_goes);
    }
    // Also covers a tree held without a prepared statement, which ShelveExecTree did not see.
    tree_.reset();
    current_key_.reset();
    attached_ = false;
    cursor_open_ = false;
    return ok;
}

bool SQLStatement::SoftCloseWork(const char* operation) {
    // A statement that was never prepared has nothing to give back and no text to prepare again.
    if (state_ == SQLStatementState::kAllocated) return true;
    const bool ok = GiveBack(operation, false);
    // Set even when the tree failed to end. The statement stays registered, and a second soft
    // close finds nothing to give back and succeeds.
    state_ = SQLStatementState::kSoftClosed;
    return ok;
}

// Works from any state, so the destructor and doPrepare call it without checks. It leaves the
// records alone, so that failures in here remain readable.
bool SQLStatement::ReleaseInFull(const char* operation) {
    Unregister();
    const bool ok = GiveBack(operation, true);
    // After the move into the cache the string's content is unspecified, so it is cleared
    // explicitly.
    text_.clear();
    text_hash_.reset();
    has_text_ = false;
    parameters_.Discard();
    description_.Detach();
    settings_.ResetBufferSize();
    retry_setting_ = 0;
    state_ = SQLStatementState::kAllocated;
    return ok;
}

int32_t SQLStatement::SoftClose() {
    sql_statement_trace(number_, "SQLStatement::SoftClose()");
    const int32_t result = SoftCloseWork("SoftClose") ? 0 : -1;
    sql_statement_trace(number_, "SQLStatement::SoftClose() returns %d", result);
    return result;
}

int32_t SQLStatement::Close() {
    sql_statement_trace(number_, "SQLStatement::Close()");
    const int32_t result = Monitored(QueryPhase::kClose, "Close", [&] {
        // A soft-closed statement can still be closed. A second Close in a row finds kAllocated
        // and gets the sequence error and -1.
        if (state_ != SQLStatementState::kAllocated) return ReleaseInFull("Close") ? 0 : -1;
        sql_add_sequence_error(records_, "Close");
        return -1;
    });
    sql_statement_trace(number_, "SQLStatement::Close() returns %d", result);
    return result;
}

int32_t SQLStatement::Break() {
    sql_statement_trace(number_, "SQLStatement::Break()");
    const int32_t result = Monitored(QueryPhase::kBreak, "Break", [&] {
        if (!OnOpenCursor("Break")) return -1;
        int32_t outcome = 0;
        // Done before the tree's Break, so that a failing break still leaves the statement
        // prepared, and the soft close in AfterBreak does not break the tree a second time.
        cursor_open_ = false;
        state_ = SQLStatementState::kPrepared;
        try {
            tree_->Break();
        } catch (...) {
            sql_add_exception_record(records_, "Break");
            outcome = -1;
        }
        // Runs after a failed break too, and a failing soft close turns the result into -1 as
        // well.
        if (!AfterBreak()) outcome = -1;
        return outcome;
    });
    sql_statement_trace(number_, "SQLStatement::Break() returns %d", result);
    return result;
}

bool SQLStatement::AfterBreak() {
    SQLStatementCacheState& cache = sql_statement_cache_state();
    if (!cache.soft_close_enabled) return true;
    // With a delay of 30, the first break after a hard Prepare soft closes at once; a break after
    // the following soft prepare just notes the time, and Sweep closes the statement later. With a
    // delay of 0 every break soft closes.
    if (cache.soft_close_delay == 0 || last_use_time_ == kPreparedNotBroken) {
        if (last_use_time_ == kPreparedNotBroken) last_use_time_ = kNoSoftClosePending;
        return SoftCloseWork("Break");
    }
    last_use_time_ = al_now();
    // Keeps the smallest waiting time, which lets Sweep skip the walk over all statements while
    // none can be due.
    if (cache.earliest_pending == SQLStatementCacheState::kNoneWaiting || last_use_time_ < cache.earliest_pending)
        cache.earliest_pending = last_use_time_;
    return true;
}

void SQLStatement::Sweep() {
    log_line("[*] SQLStatement::Sweep()");
    SQLStatementCacheState& cache = sql_statement_cache_state();
    if (cache.soft_close_enabled && cache.soft_close_delay > 0 &&
        cache.earliest_pending != SQLStatementCacheState::kNoneWaiting) {
        const int64_t now = al_now();
        // The delay must be exceeded: with an earliest time of 100 and a delay of 30, nothing
        // happens at 130 and the walk starts at 131.
        if (now - cache.earliest_pending > cache.soft_close_delay) {
            int64_t earliest = SQLStatementCacheState::kNoneWaiting;
            sql_for_each_statement([&](SQLStatement& statement) {
                // Negative times are marks and not clock values, so these statements are not
                // waiting.
                if (statement.last_use_time_ < 0) return;
                if (statement.state_ == SQLStatementState::kPrepared &&
                    now - statement.last_use_time_ > cache.soft_close_delay) {
                    log_line("Statement " + std::to_string(statement.number_) + " timed out");
                    // Cleared first, so the statement no longer waits even if its soft close
                    // fails. SoftClose does not unregister, so the set being walked stays
                    // unchanged.
                    statement.last_use_time_ = kNoSoftClosePending;
                    statement.SoftClose();
                    return;
                }
                // An expired statement that is not in the prepared state is not closed but counts
                // here, so the next Sweep looks at it again.
                if (earliest == SQLStatementCacheState::kNoneWaiting || statement.last_use_time_ < earliest)
                    earliest = statement.last_use_time_;
            });
            // Becomes kNoneWaiting when no statement waits any more, until a later break sets it.
            cache.earliest_pending = earliest;
        }
    }
    log_line("[*] SQLStatement::Sweep() done");
}

void SQLStatement::LogCacheEfficiency() {
    SQLStatementCacheState& state = sql_statement_cache_state();
    if (state.cache == nullptr) return;
    SQLLogger& log = SQLLogger::Instance();
    if (log.Traces(kSQLTraceStatementCache))
        log << "SQL Statement cache efficiency: " << state.cache->Efficiency() << sql_endl;
    // Also ends the cache. capacity_read stays set, so no new one is made, and statements released
    // afterwards destroy their prepared statements.
    state.cache.reset();
}

// Binding, description, settings and records: the statement's parts answer, under its number and state.

int32_t SQLStatement::BindNull(int32_t number) {
    return parameters_.BindNull(Call(), number);
}
int32_t SQLStatement::BindInteger(int32_t number, int32_t value) {
    return parameters_.BindInteger(Call(), number, value);
}
int32_t SQLStatement::BindReal(int32_t number, double value) {
    return parameters_.BindReal(Call(), number, value);
}
int32_t SQLStatement::BindDate(int32_t number, int32_t day_number) {
    return parameters_.BindDate(Call(), number, day_number);
}
int32_t SQLStatement::BindTimestamp(int32_t number, int64_t seconds) {
    return parameters_.BindTimestamp(Call(), number, seconds);
}
int32_t SQLStatement::BindString(int32_t number, const char* bytes, uint32_t length) {
    return parameters_.BindString(Call(), number, bytes, length);
}
int32_t SQLStatement::BindRaw(int32_t number, const char* bytes, uint32_t length) {
    return parameters_.BindRaw(Call(), number, bytes, length);
}

int32_t SQLStatement::NumParameters(int32_t* count) {
    return description_.NumParameters(Call(), parameters_, count);
}
int32_t SQLStatement::GetParameterName(int32_t number, const char** name, int32_t* type) {
    return description_.GetParameterName(Call(), parameters_, number, name, type);
}
int32_t SQLStatement::GetStatementType(int32_t* type) {
    return description_.GetStatementType(Call(), type);
}
int32_t SQLStatement::NumResultCols(int32_t* count) {
    return description_.NumResultCols(Call(), count);
}
int32_t SQLStatement::GetColumnDescriptor(int32_t column, const ColumnDescriptor** descriptor) {
    return description_.GetColumnDescriptor(Call(), column, descriptor);
}
int32_t SQLStatement::GetResultColParameterName(int32_t column, const char** name, int32_t* derived) {
    return description_.GetResultColParameterName(Call(), column, name, derived);
}
int32_t SQLStatement::GetSelectStarTables(const SQLSelectStarTables** tables) {
    return description_.GetSelectStarTables(Call(), tables);
}
int32_t SQLStatement::GetValueStoreAddr(int32_t column, SQLValueStore** store) {
    // The tree pointer is null while no execution tree is held, so the description has to allow
    // for that.
    return description_.GetValueStoreAddr(Call(), tree_.get(), column, store);
}

int32_t SQLStatement::SetBufferSize(int32_t buffer_size) {
    // Whether the statement is a query is worked out here from the tree data; it is false when
    // nothing is prepared.
    return settings_.SetBufferSize(Call(), IsQuery(), buffer_size);
}
int32_t SQLStatement::SetTimeOut(int32_t time_out) {
    return settings_.SetTimeOut(Call(), time_out);
}

int16_t SQLStatement::GetDiagRec(int16_t record_number, char* sql_state, int32_t* native_error, char* message_text,
                                 int16_t buffer_length, int16_t* text_length, int32_t* line_number) const {
    // Reading does not remove a record, so the same number can be asked for again.
    return sql_get_diag_rec(records_, number_, record_number, sql_state, native_error, message_text, buffer_length,
                            text_length, line_number);
}

}  // namespace tarv
