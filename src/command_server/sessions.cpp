// Sessions and statements: the commands that map onto the database client and the statement interface.

#include <algorithm>
#include <new>

#include "command_server/server.h"
#include "command_server/stream/trace.h"
#include "command_server/values.h"
#include "db/client/client.h"
#include "env/users/user_record.h"
#include "sql/base/settings.h"
#include "sql/base/value_types.h"
#include "sql/statement/statement.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store.h"
#include "util/strings.h"

namespace tarv::Application {
namespace {

constexpr int32_t kSuccess = 0;
constexpr int32_t kNoData = 100;
constexpr int16_t kMessageBuffer = 2000;

void write_exception(Output& output, const SQLException& exception) {
    output.hollin_write_error(exception.GetSQLState(), exception.GetNativeError(), exception.GetMessage());
}

/// The entry of a session that the client started, with the prepare mode that its options choose.
SessionEntry hollin_new_session(int32_t id, std::string options) {
    SessionEntry entry{.id = id, .options = std::move(options)};
    OptionTable table;
    table.register_name("OPTLOCALTIME");
    table.hollin_parse_option_text(entry.options);
    const std::optional<std::string> local_time = table.value("OPTLOCALTIME");
    entry.prepare_mode =
        local_time && hollin_leading_integer(*local_time) != 0 ? kPrepareModeLocalTime : kPrepareModeUtc;
    hollin_trace("session %d prepareMode %u\n", id, entry.prepare_mode);
    return entry;
}

/// Binds one value by the parameter's type; the statement's result, or an `SQLException` for a text that does not
/// convert.
int32_t bind(SQLStatement& statement, const ParameterValue& value, bool local_time) {
    const char* name = nullptr;
    int32_t type = 0;
    if (const int32_t result = statement.GetParameterName(value.number, &name, &type); result != kSuccess)
        return result;
    if (!value.text) return statement.BindNull(value.number);
    const std::string& text = *value.text;
    switch (type) {
        case QUARL_INTEGER:
        case QUARL_INTERVAL_DAYS:
        case QUARL_INTERVAL_SECONDS: return statement.BindInteger(value.number, hollin_leading_integer(text));
        case QUARL_STRING: return statement.BindString(value.number, text.data(), static_cast<uint32_t>(text.size()));
        case QUARL_REAL: return statement.BindReal(value.number, std::strtod(text.c_str(), nullptr));
        case QUARL_DATE: return statement.BindDate(value.number, hollin_date_parameter(text));
        case QUARL_TIMESTAMP:
            return statement.BindTimestamp(value.number, hollin_timestamp_parameter(text, local_time));
        case QUARL_RAW: {
            const std::string bytes = hollin_raw_parameter(text);
            return statement.BindRaw(value.number, bytes.data(), static_cast<uint32_t>(bytes.size()));
        }
        default: return kSuccess;
    }
}

/// Binds the values from the last in the request to the first, so that the first value of a number given twice stays.
/// The first failing call's result, or an `SQLException` for a text that does not convert.
int32_t hollin_bind_parameters(SQLStatement& statement, const std::vector<ParameterValue>& values, bool local_time) {
    for (auto value = values.rbegin(); value != values.rend(); ++value)
        if (const int32_t result = bind(statement, *value, local_time); result != kSuccess) return result;
    return kSuccess;
}

bool local_time_mode(const StatementEntry& entry) {
    return (entry.prepare_mode & kPrepareUtc) == 0;
}

/// One row of a Fetch reply: per result column ':' and its value item, then '.'. An `SQLException` for a value that
/// does not convert.
void hollin_write_row(Output& output, SQLStatement& statement, bool local_time) {
    int32_t columns = 0;
    statement.NumResultCols(&columns);
    for (int32_t column = 0; column < columns; ++column) {
        SQLValueStore* value = nullptr;
        output.write_char(':');
        if (statement.GetValueStoreAddr(column, &value) == kSuccess && value != nullptr)
            hollin_write_value(output, *value, local_time);
    }
    output.write_char('.');
    hollin_trace("\n");
}

}  // namespace

bool Server::refused_before_init() {
    if (initialized_) return false;
    output_.hollin_write_error("08003", kHollinRejected, "No connection; Init must come first");
    return true;
}

SessionEntry* Server::find_session(int32_t id) {
    const auto found = sessions_.find(id);
    if (found != sessions_.end()) return &found->second;
    hollin_trace("Unknown session id %d\n", id);
    output_.hollin_write_error("HY000", kHollinRejected, formatted("Unknown session id %d", id));
    return nullptr;
}

StatementEntry* Server::find_statement(int32_t id) {
    const auto found = statements_.find(static_cast<uint32_t>(id));
    if (found != statements_.end()) return &found->second;
    hollin_trace("Unknown statement id %d\n", id);
    output_.hollin_write_error("HY000", kHollinRejected, formatted("Unknown statement id %d", id));
    return nullptr;
}

void Server::hollin_write_statement_error(const SQLStatement& statement) {
    char state[6] = {};
    int32_t native = 0;
    char message[kMessageBuffer] = {};
    int16_t length = 0;
    int32_t line = 0;
    if (statement.GetDiagRec(1, state, &native, message, kMessageBuffer, &length, &line) != kSuccess) {
        output_.hollin_write_error("HY000", 0, "The statement failed without a diagnostic record");
        return;
    }
    const size_t size = std::clamp<size_t>(static_cast<size_t>(std::max<int16_t>(length, 0)), 0, kMessageBuffer - 1);
    output_.hollin_write_error(state, native, std::string_view(message, std::min(size, std::strlen(message))));
}

void Server::hollin_start_session(StartSessionRequest& request) {
    if (request.failure) return write_exception(output_, *request.failure);
    if (refused_before_init()) return;
    const int32_t id = qdm_start_session(request.name);
    if (id == 0) {
        hollin_trace("Error: Failed to start session (qdm_errno %d)\n", qdm_errno);
        output_.hollin_write_error("08001", qdm_errno, "Failed to start session");
        return;
    }
    try {
        sessions_.insert_or_assign(id, hollin_new_session(id, std::move(request.options)));
    } catch (const std::bad_alloc&) {
        output_.hollin_write_error("08001", kHollinOutOfMemory, "Failed to start session; out of memory");
        return;
    }
    output_.write_char('!');
    output_.write_integer(id);
}

void Server::hollin_stop_session(const IdRequest& request) {
    if (refused_before_init()) return;
    if (c_end_transaction(request.id) < 0) {
        hollin_trace("Error: Failed to stop session %d (qdm_errno %d)\n", request.id, qdm_errno);
        output_.hollin_write_error("08006", qdm_errno, "Failed to stop session");
        return;
    }
    output_.write_char('!');
}

void Server::hollin_prepare(PrepareRequest& request) {
    if (request.failure) return write_exception(output_, *request.failure);
    if (refused_before_init()) return;
    hollin_trace("Prepare %llu chars '%s'\n", static_cast<unsigned long long>(request.characters),
                 request.text.c_str());
    auto statement = std::make_unique<SQLStatement>();
    const SessionEntry* session = find_session(request.session_id);
    if (session == nullptr) return;
    if (statement->Prepare(request.text.c_str(), session->id, session->prepare_mode) != kSuccess) {
        hollin_write_statement_error(*statement);
        return;
    }
    const uint32_t id = statement->GetStatementNumber();
    try {
        statements_.insert_or_assign(id, StatementEntry{std::move(statement), session->prepare_mode});
    } catch (const std::bad_alloc&) {
        output_.hollin_write_error("QP501", kHollinOutOfMemory, "Failed to prepare statement; out of memory");
        return;
    }
    output_.write_char('!');
    output_.write_integer(static_cast<int32_t>(id));
}

void Server::hollin_describe(const IdRequest& request) {
    if (refused_before_init()) return;
    StatementEntry* entry = find_statement(request.id);
    if (entry == nullptr) return;
    SQLStatement* statement = entry->statement.get();
    int32_t columns = 0;
    int32_t parameters = 0;
    if (statement->NumResultCols(&columns) != kSuccess || statement->NumParameters(&parameters) != kSuccess)
        return hollin_write_statement_error(*statement);
    std::vector<const ColumnDescriptor*> descriptors(static_cast<size_t>(std::max(columns, 0)));
    std::vector<int32_t> types(static_cast<size_t>(std::max(parameters, 0)));
    for (int32_t i = 0; i < columns; ++i)
        if (statement->GetColumnDescriptor(i, &descriptors[static_cast<size_t>(i)]) != kSuccess)
            return hollin_write_statement_error(*statement);
    for (int32_t j = 0; j < parameters; ++j) {
        const char* name = nullptr;
        if (statement->GetParameterName(j, &name, &types[static_cast<size_t>(j)]) != kSuccess)
            return hollin_write_statement_error(*statement);
    }
    output_.write_char('!');
    for (const ColumnDescriptor* column : descriptors) {
        output_.write_char(':');
        output_.hollin_write_string(column->name);
        output_.write_char(',');
        if (column->depth > 1) {
            output_.write_char('a');
            output_.write_integer(column->depth);
        }
        hollin_write_type(output_, column->type);
        if (column->type == QUARL_STRING || column->type == QUARL_RAW) {
            if (column->length == -1) {
                output_.write_char('-');
            } else {
                output_.write_char('+');
                output_.write_integer(column->length);
            }
        }
        output_.write_char(',');
        output_.write_char('-');
    }
    output_.write_char('.');
    output_.write_char(',');
    for (const int32_t type : types) {
        output_.write_char(':');
        hollin_write_type(output_, type);
        if (type == QUARL_STRING || type == QUARL_RAW) output_.write_char('-');
    }
    output_.write_char('.');
}

void Server::hollin_execute(ExecuteRequest& request) {
    if (request.failure) return write_exception(output_, *request.failure);
    if (refused_before_init()) return;
    StatementEntry* entry = find_statement(request.statement_id);
    if (entry == nullptr) return;
    SQLStatement* statement = entry->statement.get();
    const bool local_time = local_time_mode(*entry);
    int32_t bound = kSuccess;
    try {
        bound = hollin_bind_parameters(*statement, request.parameters, local_time);
    } catch (const SQLException& exception) {
        return write_exception(output_, exception);
    }
    if (bound != kSuccess) return hollin_write_statement_error(*statement);
    if (request.time_out && statement->SetTimeOut(*request.time_out) != kSuccess)
        return hollin_write_statement_error(*statement);
    const int32_t company = request.company.value_or(user_record().compnr);
    uint32_t rows = 0;
    const int32_t result = statement->Exec(static_cast<uint32_t>(company), &rows);
    if (result != kSuccess && result != kNoData) return hollin_write_statement_error(*statement);
    output_.write_char('!');
}

void Server::hollin_fetch(const IdRequest& request) {
    if (refused_before_init()) return;
    StatementEntry* entry = find_statement(request.id);
    if (entry == nullptr) return;
    SQLStatement* statement = entry->statement.get();
    const bool local_time = local_time_mode(*entry);
    const int32_t batch = sql_resource_rds_full();
    int32_t result = kSuccess;
    bool end_of_data = false;
    for (int32_t sent = 0; sent < batch; ++sent) {
        result = statement->Fetch();
        if (result == kNoData) {
            end_of_data = true;
            break;
        }
        if (result != kSuccess) break;
        output_.begin_row();
        try {
            output_.write_char(':');
            hollin_write_row(output_, *statement, local_time);
        } catch (const SQLException& exception) {
            output_.discard_row();
            output_.write_char('.');
            output_.write_char(',');
            return write_exception(output_, exception);
        }
        output_.hollin_flush_rows();
    }
    output_.write_char('.');
    output_.write_char(',');
    if (result != kSuccess && result != kNoData) return hollin_write_statement_error(*statement);
    output_.write_char('!');
    output_.write_boolean(end_of_data);
}

void Server::hollin_break(const IdRequest& request) {
    if (refused_before_init()) return;
    StatementEntry* entry = find_statement(request.id);
    if (entry == nullptr) return;
    SQLStatement* statement = entry->statement.get();
    if (statement->Break() != kSuccess) return hollin_write_statement_error(*statement);
    output_.write_char('!');
}

void Server::hollin_close(const IdRequest& request) {
    if (refused_before_init()) return;
    if (find_statement(request.id) == nullptr) return;
    statements_.erase(static_cast<uint32_t>(request.id));
    output_.write_char('!');
}

}  // namespace tarv::Application
