#include "builtins/database/statements.h"

#include "db/client/client.h"
#include "vm/process/retry_points.h"

namespace tarv::builtins {
namespace {

// The scopes' copies of their texts, the innermost last: one buffer serves them all, so that naming a text allocates
// nothing once the buffer has grown to the longest nesting. A text that lasts as long as its scope is only named.
std::string query_texts;
CurrentQueryScope* innermost = nullptr;

}  // namespace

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
    keep_current_query_texts();
}

std::string_view current_query_text() {
    return innermost ? innermost->text() : std::string_view();
}

void keep_current_query_texts() {
    for (CurrentQueryScope* scope = innermost; scope; scope = scope->outer_) {
        if (scope->start_ != CurrentQueryScope::kNamed || scope->named_.data() == scope->kept_.data()) continue;
        scope->kept_.assign(scope->named_);
        scope->named_ = scope->kept_;
    }
}

CurrentQueryScope::CurrentQueryScope(std::string_view text) : outer_(innermost), start_(query_texts.size()) {
    query_texts.append(text);
    named_ = std::string_view(query_texts).substr(start_);
    innermost = this;
}

CurrentQueryScope::CurrentQueryScope(Lasting text) : outer_(innermost), named_(text.text) {
    innermost = this;
}

CurrentQueryScope::~CurrentQueryScope() {
    if (start_ != kNamed) query_texts.resize(start_);
    innermost = outer_;
}

std::string_view CurrentQueryScope::text() const {
    // A copy is found by its place, since the buffer moves as the scopes within grow it.
    return start_ == kNamed ? named_ : std::string_view(query_texts).substr(start_, named_.size());
}

}  // namespace tarv::builtins
