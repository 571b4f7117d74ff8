#include "programs/nemtor/console.h"

#include <cstdarg>
#include <limits>

#include "db/client/client.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr int32_t kLastQueryId = 32767;
constexpr int32_t kUnlimited = std::numeric_limits<int32_t>::max();
constexpr std::string_view kStatementActions = "efbcdsrmo";
constexpr std::string_view kNumberedActions = "Spqifndo";

int32_t start_session(const std::string& name) {
    const int32_t id = qdm_start_session(name);
    if (id == 0) std::puts("qdm_start_session failed");
    return id;
}

/// Takes what follows an action's letter off the string.
std::optional<int32_t> take_number(char action, std::string_view& actions) {
    if (action == 'f' && actions.starts_with('*')) {
        actions.remove_prefix(1);
        return kUnlimited;
    }
    if (kNumberedActions.find(action) == std::string_view::npos) return std::nullopt;
    const std::string_view digits = actions.substr(0, actions.find_first_not_of("0123456789"));
    actions.remove_prefix(digits.size());
    return digits.empty() ? std::nullopt : std::optional(parse_integer<int32_t>(digits).value_or(kUnlimited));
}

void print_error(const SQLClassicHandle& handle) {
    const SqlError error = sql_get_error(handle);
    std::printf("SqlGetError: errno %d errmsg '%s'\n", error.number, error.text.c_str());
}

}  // namespace

Console::Console(const ConsoleSettings& settings)
    : settings_(settings),
      main_session_(start_session("nemtor")),
      printer_(settings.output, settings.blob_directory, main_session_),
      no_statement_(*settings.input, printer_, main_session_) {
    for (int number = 0; int32_t & session : sessions_) session = start_session(formatted("nemtor_ses%d", number++));
    if (settings.timeout != 0) c_set_transaction_timeout(main_session_, settings.timeout);
}

Console::~Console() {
    current_ = {};
    slots_ = {};
    cache_.clear();
    if (main_session_ != 0) c_end_transaction(main_session_);
    for (const int32_t session : sessions_) {
        if (session != 0) c_end_transaction(session);
    }
}

bool Console::qpc_perform_actions(std::string_view query, std::string_view actions) {
    current_ = {nullptr, 0, main_session_, settings_.compnr};
    failed_ = false;
    while (!actions.empty()) {
        const char action = actions.front();
        actions.remove_prefix(1);
        if (!perform(action, take_number(action, actions), query)) break;
    }
    return !failed_;
}

bool Console::complain(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    failed_ = true;
    return false;
}

bool Console::perform(char action, Number number, std::string_view query) {
    if (kStatementActions.find(action) != std::string_view::npos) return perform_on_statement(action, number);
    switch (action) {
        case 'S': return use_session(number);
        case 'p': return parse(query, number);
        case 'q': return select_cached(number);
        case 'n': return set_company(number.value_or(0));
        case 'i': select_slot(number.value_or(0)); break;
        case 't':
            if (c_exec_flags(D_COMMIT, current_.session) != 0) complain("commit failed (errno %d)\n", qdm_errno);
            break;
        case 'a': c_exec_flags(D_ABORT, current_.session); break;
        default: complain("Unknown option '%c'\n", action);
    }
    return true;
}

bool Console::perform_on_statement(char action, Number number) {
    SQLClassicHandle* const handle = current_.statement ? current_.statement->handle.get() : nullptr;
    const bool valid = sql_check_handle(handle, no_statement_);
    if (action == 'e') return execute(handle);
    if (action == 'b') return (valid && sql_break(*handle) == 0) || complain("sql_break failed\n");
    if (action == 'c') return (valid && close()) || complain("sql_close failed\n");
    if (!valid) return true;
    switch (action) {
        case 'f': fetch(*handle, number.value_or(1)); break;
        case 'd': sql_set_buffer_size(*handle, number.value_or(0)); break;
        case 's': sql_save_retry_values(*handle); break;
        case 'r': sql_retry(*handle); break;
        case 'o': sql_set_timeout(*handle, number.value_or(0)); break;
        default: print_error(*handle);
    }
    return true;
}

bool Console::use_session(Number number) {
    if (!number || *number > kLastSession) return complain("session id [0..%d] expected\n", kLastSession);
    current_.session = sessions_[static_cast<size_t>(*number)];
    return true;
}

bool Console::parse(std::string_view query, Number id) {
    auto statement = std::make_shared<Statement>(ConsoleBinder(*settings_.input, printer_, current_.session));
    statement->handle = sql_parse(query, current_.session, settings_.parse_mode, statement->binder);
    if (!statement->handle) return complain("sql_parse failed\n");
    if (settings_.buffer_size != 0) sql_set_buffer_size(*statement->handle, settings_.buffer_size);
    slots_[current_.slot] = current_.statement = std::move(statement);
    return !id || qpc_cache_query(*id);
}

bool Console::qpc_cache_query(int32_t id) {
    if (id > kLastQueryId) return complain("Wrong Query Id %d [0..%d]\n", id, kLastQueryId);
    if (const std::shared_ptr<Statement> old = std::exchange(cache_[id], current_.statement)) {
        std::fprintf(stderr, "Warning: query Id %d already in use (closed).\n", id);
        old->handle.reset();
    }
    return true;
}

bool Console::select_cached(Number id) {
    if (!id) return complain("Query Id expected\n");
    const auto cached = cache_.find(*id);
    if (cached == cache_.end()) return complain("Query Id %d not cached\n", *id);
    current_.statement = cached->second;
    return true;
}

void Console::select_slot(int32_t slot) {
    if (slot > kLastSlot) {
        complain("Invalid statement number; must be between 0 and %d\n", kLastSlot);
        return;
    }
    current_.slot = static_cast<size_t>(slot);
    current_.statement = slots_[current_.slot];
}

bool Console::set_company(int32_t compnr) {
    if (!is_valid_compnr(compnr)) return complain("Incorrect company number [0..999]\n");
    current_.compnr = static_cast<Compnr>(compnr);
    return true;
}

bool Console::execute(SQLClassicHandle* handle) {
    if (handle && sql_exec(*handle, current_.compnr) == 0) return true;
    return qdm_errno != E_QDM_END_OF_FILE && complain("sql_exec failed (errno %d)\n", qdm_errno);
}

void Console::fetch(SQLClassicHandle& handle, int32_t rows) {
    for (int32_t fetched = 0; fetched < rows; ++fetched) {
        if (sql_fetch(handle) == 0) {
            printer_.write("\n");
            continue;
        }
        if (fetched == 0 && qdm_errno == E_QDM_NO_RECORD) {
            printer_.write("No rows selected\n");
        } else if (qdm_errno != E_QDM_END_OF_FILE) {
            complain("sql_fetch failed (errno %d)\n", qdm_errno);
        }
        return;
    }
}

bool Console::close() {
    const std::shared_ptr<Statement> statement = std::exchange(current_.statement, nullptr);
    std::erase_if(cache_, [&](const auto& entry) { return entry.second == statement; });
    return sql_close(std::move(statement->handle)) == 0;
}

}  // namespace tarv
