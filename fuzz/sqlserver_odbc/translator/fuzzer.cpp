// The input is a statement in T-SQL. What the ODBC stand-in translates, PostgreSQL must read: a query or a change is
// prepared, a definition is run in a transaction that is rolled back, and nothing may be a syntax error to it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "standins/sqlserver_odbc/translator.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"

namespace {

using namespace tarv;

/// The tables that the seeds read, in the schema of the database D, made once.
struct Setting {
    Setting() {
        database.execute(sqlserver_odbc::kInstallation);
        database.execute(
            "CREATE SCHEMA \"D.dbo\"; SET search_path = \"D.dbo\", msql;"
            "CREATE TABLE t (k integer NOT NULL PRIMARY KEY, v integer NOT NULL, s bpchar COLLATE \"C\" NOT NULL);"
            "CREATE TABLE u (k integer NOT NULL, n bpchar COLLATE \"und-x-icu\" NOT NULL, f double precision NOT "
            "NULL, d timestamp NOT NULL, b bytea NOT NULL)");
    }

    test::Environment environment;
    test::DirectConnection database;
};

/// The input may name tables, columns and aliases that PostgreSQL does not know or that clash, and give values of types
/// that do not meet: those are failures of the statement as it stands. Only a text that PostgreSQL cannot read is the
/// translator's fault.
bool is_the_inputs_fault(const std::string& sqlstate) {
    return sqlstate != "42601";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static Setting setting;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto translated = sqlserver_odbc::translate(text);
    const auto* translation = std::get_if<sqlserver_odbc::Translation>(&translated);
    if (!translation) return 0;
    if (translation->verb == sqlserver_odbc::Verb::kAdminister) return 0;
    const std::string& sql = translation->query.sql;
    const bool prepares = translation->is_query() || translation->verb == sqlserver_odbc::Verb::kInsert ||
                          translation->verb == sqlserver_odbc::Verb::kUpdate ||
                          translation->verb == sqlserver_odbc::Verb::kDelete;
    const std::string statement = prepares ? "PREPARE fuzzed AS " + sql + translation->query.locking : sql;
    PGresult* result = PQexec(setting.database.link(), ("BEGIN; " + statement).c_str());
    const char* sqlstate = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const bool failed = PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK;
    if (failed && !is_the_inputs_fault(sqlstate ? sqlstate : "")) {
        std::fprintf(stderr, "PostgreSQL does not take the translation\n%s\nof\n%s\n%s\n", sql.c_str(), text.c_str(),
                     PQresultErrorMessage(result));
        std::abort();
    }
    PQclear(result);
    PQclear(PQexec(setting.database.link(), "ROLLBACK; DEALLOCATE ALL"));
    return 0;
}
