// The databases of the server, and their options.
#include "driver/admin/msql/management.h"
#include "driver/admin/msql/session.h"
#include "util/strings.h"

namespace tarv::msql_admin {
namespace {

constexpr int32_t kPagesPerMegabyte = 128;

/// The database's row of sys.databases: its name, owner and recovery model; nothing when it is not there.
std::optional<Row> database_row(std::string_view name, Failure failure) {
    if (!is_msql_identifier(name)) {
        record_failure(failure, formatted("'%.*s' is no SQL Server identifier of at most 128 bytes",
                                          static_cast<int>(name.size()), name.data()));
        return std::nullopt;
    }
    auto rows = run_query("SELECT name, SUSER_SNAME(owner_sid), recovery_model_desc FROM sys.databases WHERE name = " +
                              unicode_literal(name),
                          3, failure);
    if (!rows) return std::nullopt;
    if (rows->empty()) {
        record_failure(failure, formatted("The database '%.*s' was not found on the server",
                                          static_cast<int>(name.size()), name.data()));
        return std::nullopt;
    }
    return std::move(rows->front());
}

bool set_recovery(std::string_view name, std::string_view model) {
    return run_statement("ALTER DATABASE " + bracketed(name) + " SET RECOVERY " + std::string(model));
}

/// The statement's part of one file.
std::string file_text(const DatabaseFile& file, bool grows) {
    return formatted("(NAME = %s, FILENAME = %s, SIZE = %dMB%s)", unicode_literal(file.logical_name).c_str(),
                     unicode_literal(file.path).c_str(), file.size, grows ? "" : ", FILEGROWTH = 0");
}

}  // namespace

int msqlDatabaseExists(std::string_view name) {
    return database_row(name, Failure::kQuiet) ? 0 : 1;
}

int msqlGetDatabase(std::string_view name, bool report) {
    return database_row(name, report ? Failure::kReported : Failure::kQuiet) ? 0 : 1;
}

int msqlCreateDatabase(std::string_view name, const DatabaseFile& data, const DatabaseFile& log, bool grows) {
    if (refuse_name(name)) return 1;
    if (!run_statement("CREATE DATABASE " + bracketed(name) + " ON PRIMARY " + file_text(data, grows) + " LOG ON " +
                       file_text(log, grows))) {
        return 1;
    }
    return set_recovery(name, "SIMPLE") ? 0 : 1;
}

int msqlDropDatabase(std::string_view name) {
    if (!database_row(name, Failure::kReported)) return 1;
    // A database that is the connection's own cannot be dropped.
    if (!use_database("master")) return 1;
    return run_statement("DROP DATABASE " + bracketed(name)) ? 0 : 1;
}

int msqlDropDatabaseAndOwner(std::string_view name) {
    std::string owner;
    if (msqlGetDatabaseOwner(name, owner) != 0) return 1;
    if (msqlDropDatabase(name) != 0) return 1;
    if (owner != "sa" && is_msql_identifier(owner)) (void)run_statement("DROP LOGIN " + bracketed(owner));
    return 0;
}

int msqlGetDatabaseOwner(std::string_view name, std::string& owner) {
    const auto row = database_row(name, Failure::kReported);
    if (!row) return 1;
    owner = (*row)[1];
    return 0;
}

int msqlSetDatabaseOwner(std::string_view database, std::string_view login) {
    if (!database_row(database, Failure::kReported) || refuse_name(login)) return 1;
    return run_statement("ALTER AUTHORIZATION ON DATABASE::" + bracketed(database) + " TO " + bracketed(login)) ? 0 : 1;
}

int msqlGetDatabaseFigure(std::string_view name, DatabaseFigure figure, std::string& text) {
    text = "0";
    if (!database_row(name, Failure::kReported)) return 0;
    const auto pages =
        query_value(formatted("SELECT size FROM sys.master_files WHERE database_id = DB_ID(%s) AND type = %d",
                              unicode_literal(name).c_str(), figure == DatabaseFigure::kDataSize ? 0 : 1));
    const auto number = pages ? parse_integer<int64_t>(*pages) : std::nullopt;
    if (number && *number > 0) text = std::to_string(*number / kPagesPerMegabyte);
    return 0;
}

int msqlGetTruncateLog(std::string_view name, bool& on) {
    const auto row = database_row(name, Failure::kReported);
    if (!row) return 1;
    on = (*row)[2] == "SIMPLE";
    return 0;
}

int msqlSetTruncateLog(std::string_view name, bool on) {
    const auto row = database_row(name, Failure::kReported);
    if (!row) return 1;
    const std::string& model = (*row)[2];
    if (on) return model == "SIMPLE" || set_recovery(name, "SIMPLE") ? 0 : 1;
    return model != "SIMPLE" || set_recovery(name, "FULL") ? 0 : 1;
}

int msqlSetBulkCopy(std::string_view name, bool on) {
    const auto row = database_row(name, Failure::kReported);
    if (!row) return 1;
    const std::string& model = (*row)[2];
    if (on) return model != "FULL" || set_recovery(name, "BULK_LOGGED") ? 0 : 1;
    return model != "BULK_LOGGED" || set_recovery(name, "FULL") ? 0 : 1;
}

int msqlCheckDatabase(std::string_view name) {
    if (refuse_name(name)) return 1;
    return run_statement("DBCC CHECKDB (" + bracketed(name) + ")") ? 0 : 1;
}

int msqlDumpTransactionNoLog(std::string_view name) {
    if (!database_row(name, Failure::kReported)) return 0;
    if (!use_database(name)) return 1;
    return run_statement("dump tran " + bracketed(name) + " with no_log") ? 0 : 1;
}

}  // namespace tarv::msql_admin
