#pragma once

#include <list>
#include <memory>
#include <string>

#include "builtins/database/host_variables.h"
#include "statement/statement.h"

// The SQL statements that a process has parsed.

namespace tarv::builtins {

struct ParsedStatement {
    /// What a statement WITH RETRY has done since the retry point was set.
    enum class Progress { kNone, kExecuted, kSavedAtCommit };

    SqlHandle handle;
    /// The statement's text as the parse left it, which names it in the log while a built-in works on it.
    std::string text;
    bool has_retry_clause = false;
    Progress progress = Progress::kNone;
    int32_t retry_count = 0;  // at which it was executed
};

struct ProcessStatements : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kCursors;

    explicit ProcessStatements(mir_process& process) : binder(process) {}
    /// The scopes that name the texts of these statements keep copies of them.
    ~ProcessStatements() override;

    ProcessBinder binder;
    std::list<ParsedStatement> statements;
};

/// The statement that the last call found, which a program names row after row.
struct FoundStatement {
    const PointerHandles* handles = nullptr;  // of the process that knows it
    int32_t handle = 0;
    ParsedStatement* statement = nullptr;
};
inline FoundStatement last_found_statement;

/// The statement that the process knows by the handle, or null.
ParsedStatement* find_other_statement(mir_process& process, int32_t handle);

inline ParsedStatement* find_statement(mir_process& process, int32_t handle) {
    const FoundStatement& last = last_found_statement;
    return handle == last.handle && &process.handles == last.handles ? last.statement
                                                                     : find_other_statement(process, handle);
}

/// Before the handle of a statement is released, or the statements of a process go.
void forget_found_statement();

/// After a commit: the statements WITH RETRY that are under way remember where they are.
void save_sql_retry_values(mir_process& process);

/// The text of the statement that a built-in is working on, for the log; empty when there is none. Valid until the
/// next CurrentQueryScope begins or ends.
std::string_view current_query_text();

/// Names the text of a statement while a built-in works on it.
class CurrentQueryScope {
public:
    /// A text that lasts while the scope is open, or until keep_current_query_texts(): it is named, not copied.
    struct Lasting {
        std::string_view text;
    };

    /// The text is copied, since the statement may be freed during the work (when its driver or the database ends).
    explicit CurrentQueryScope(std::string_view text);
    /// Inline, as a built-in on a statement names its text at every call.
    explicit CurrentQueryScope(Lasting text) : outer_(innermost_), named_(text.text) { innermost_ = this; }
    CurrentQueryScope(const CurrentQueryScope&) = delete;
    CurrentQueryScope& operator=(const CurrentQueryScope&) = delete;
    ~CurrentQueryScope() {
        if (start_ != kNamed) drop_copy();
        innermost_ = outer_;
    }

private:
    friend std::string_view current_query_text();
    friend void keep_current_query_texts();

    std::string_view text() const;
    void drop_copy() const;

    static inline CurrentQueryScope* innermost_ = nullptr;

    CurrentQueryScope* const outer_;
    static constexpr size_t kNamed = static_cast<size_t>(-1);
    size_t start_ = kNamed;  // of the copy in the buffer of copies, or kNamed for a text that is named
    std::string_view named_;
    std::unique_ptr<std::string> kept_;  // a named text, copied before it is freed
};

/// Before the texts that open scopes name are freed: each scope keeps a copy of its own.
void keep_current_query_texts();

}  // namespace tarv::builtins
