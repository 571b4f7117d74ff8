#include "builtins/database/statements.h"

#include "db/client/client.h"
#include "vm/process/retry_points.h"

namespace tarv::builtins {
namespace {

// The texts of the scopes that are open, the innermost last: copies, since a statement may be freed while its text
// is still named, when its server ends under it. One buffer serves them all, so that naming a text allocates nothing
// once the buffer has grown to the longest nesting.
std::string query_texts;
size_t current_start = 0;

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

std::string_view current_query_text() {
    return std::string_view(query_texts).substr(current_start);
}

CurrentQueryScope::CurrentQueryScope(std::string_view text)
    : previous_start_(current_start), start_(query_texts.size()) {
    query_texts.append(text);
    current_start = start_;
}

CurrentQueryScope::~CurrentQueryScope() {
    query_texts.resize(start_);
    current_start = previous_start_;
}

}  // namespace tarv::builtins
