#pragma once

#include <list>
#include <string>

#include "builtins/database/host_variables.h"
#include "db/statement/statement.h"

// The SQL statements that a process has parsed.

namespace tarv::builtins {

struct ParsedStatement {
    /// What a statement WITH RETRY has done since the retry point was set.
    enum class Progress { kNone, kExecuted, kSavedAtCommit };

    SqlHandle handle;
    bool has_retry_clause = false;
    Progress progress = Progress::kNone;
    int32_t retry_count = 0;  // at which it was executed
};

struct ProcessStatements : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kCursors;

    explicit ProcessStatements(mir_process& process) : binder(process) {}

    ProcessBinder binder;
    std::list<ParsedStatement> statements;
};

/// After a commit: the statements WITH RETRY that are under way remember where they are.
void save_sql_retry_values(mir_process& process);

/// The text of the statement that a built-in is working on, for the log; empty when there is none. Valid until the
/// next CurrentQueryScope begins or ends.
std::string_view current_query_text();

/// Names the text of a statement while a built-in works on it. The text is copied, since the statement may be freed
/// during the work (when its driver or the database ends).
class CurrentQueryScope {
public:
    explicit CurrentQueryScope(std::string_view text);
    CurrentQueryScope(const CurrentQueryScope&) = delete;
    CurrentQueryScope& operator=(const CurrentQueryScope&) = delete;
    ~CurrentQueryScope();

private:
    size_t previous_start_;
    size_t start_;
};

}  // namespace tarv::builtins
