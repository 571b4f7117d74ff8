#include "builtins/database/statements.h"

#include "db/client/client.h"
#include "vm/process/retry_points.h"

namespace tarv::builtins {
namespace {

// A copy: a statement may be freed while its text is still named, when its server ends under it.
std::string query_text;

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
    return query_text;
}

CurrentQueryScope::CurrentQueryScope(std::string_view text) : previous_(std::exchange(query_text, std::string(text))) {}

CurrentQueryScope::~CurrentQueryScope() {
    query_text = std::move(previous_);
}

}  // namespace tarv::builtins
