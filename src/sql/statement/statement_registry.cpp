#include "sql/statement/statement_registry.h"

#include <unordered_map>

#include "sql/base/hash_table.h"
#include "sql/statement/statement.h"
#include "util/process_state.h"

namespace tarv {

namespace {

// Room for so many statements of one session without rehashing.
constexpr int32_t kStatementsPerSession = 200;

using SessionStatements = SQLHashTable<uint32_t, SQLStatement*>;

std::unordered_map<int32_t, std::unique_ptr<SessionStatements>>& sessions() {
    static std::unordered_map<int32_t, std::unique_ptr<SessionStatements>> table;
    return table;
}

}  // namespace

SQLStatementCacheState& sql_statement_cache_state() {
    // Its plans name the tables, dictionaries and drivers of one environment: another one starts afresh, and reads
    // the settings again at its first Prepare.
    static SQLStatementCacheState& state = forgettable(*new SQLStatementCacheState);
    return state;
}

void sql_register_statement(int32_t session_id, SQLStatement& statement) {
    auto& table = sessions();
    auto found = table.find(session_id);
    if (found == table.end()) {
        auto statements = std::make_unique<SessionStatements>(kStatementsPerSession);
        found = table.emplace(session_id, std::move(statements)).first;
    }
    try {
        found->second->Insert(statement.GetStatementNumber(), &statement);
    } catch (...) {
        if (found->second->Count() == 0) table.erase(found);
        throw;
    }
}

void sql_unregister_statement(int32_t session_id, const SQLStatement& statement) {
    auto& table = sessions();
    auto found = table.find(session_id);
    if (found == table.end() || !found->second->Contains(statement.GetStatementNumber())) return;
    found->second->Remove(statement.GetStatementNumber());
}

void sql_for_each_statement(const std::function<void(SQLStatement&)>& visit) {
    for (auto& [session_id, statements] : sessions())
        statements->ForEach([&](uint32_t, SQLStatement* statement) { visit(*statement); });
}

int32_t sql_session_statements_first(int32_t session_id) {
    auto& table = sessions();
    auto found = table.find(session_id);
    return found != table.end() && found->second->Count() > 0 ? 1 : 0;
}

void sql_session_statements_close(int32_t session_id) {
    auto& table = sessions();
    auto found = table.find(session_id);
    if (found == table.end()) return;
    SessionStatements& statements = *found->second;
    while (statements.Count() > 0) {
        SQLStatement* first = nullptr;
        statements.ForEach([&](uint32_t, SQLStatement* statement) {
            if (first == nullptr) first = statement;
        });
        // Close takes the statement out of the table, whatever else fails; the table is emptied all the same.
        const uint32_t number = first->GetStatementNumber();
        first->Close();
        if (statements.Contains(number)) statements.Remove(number);
    }
    table.erase(session_id);
}

}  // namespace tarv
