#include "builtins/database/statements.h"

#include "db/client/client.h"
#include "vm/process/retry_points.h"

namespace tarv::builtins {
namespace {

// The scopes' copies of their texts, the innermost last: one buffer serves them all, so that naming a text allocates
// nothing once the buffer has grown to the longest nesting. A text that lasts as long as its scope is only named.
std::string query_texts;

}  // namespace

ParsedStatement* find_other_statement(mir_process& process, int32_t handle) {
    auto* const statement = static_cast<ParsedStatement*>(process.handles.find(HandleKind::kSqlStatement, handle));
    if (statement) last_found_statement = {&process.handles, handle, statement};
    return statement;
}

void forget_found_statement() {
    last_found_statement = {};
}

void save_sql_retry_values(mir_process& process) {
    ProcessStatements* const parsed = process.extensions.find<ProcessStatements>();
    if (!parsed || retry_point_find(kTransactionRetryPoint) == kNoRetryPoint) return;
    const KeepQdmErrno kept;
    for (ParsedStatement& statement : parsed->statements) {
        if (statement.progress == ParsedStatement::Progress::kNone) continue;
        sql_save_retry_values(*statement.handle);
        statement.progress = ParsedStatement::Progress::kSavedAtCommit;
    }
}

ProcessStatements::~ProcessStatements() {
    forget_found_statement();
    keep_current_query_texts();
}

std::string_view current_query_text() {
    const CurrentQueryScope* const innermost = CurrentQueryScope::innermost_;
    return innermost ? innermost->text() : std::string_view();
}

void keep_current_query_texts() {
    for (CurrentQueryScope* scope = CurrentQueryScope::innermost_; scope; scope = scope->outer_) {
        if (scope->start_ != CurrentQueryScope::kNamed || scope->kept_) continue;
        scope->kept_ = std::make_unique<std::string>(scope->named_);
        scope->named_ = *scope->kept_;
    }
}

CurrentQueryScope::CurrentQueryScope(std::string_view text) : outer_(innermost_), start_(query_texts.size()) {
    query_texts.append(text);
    named_ = std::string_view(query_texts).substr(start_);
    innermost_ = this;
}

void CurrentQueryScope::drop_copy() const {
    query_texts.resize(start_);
}

std::string_view CurrentQueryScope::text() const {
    // A copy is found by its place, since the buffer moves as the scopes within grow it.
    return start_ == kNamed ? named_ : std::string_view(query_texts).substr(start_, named_.size());
}

}  // namespace tarv::builtins
