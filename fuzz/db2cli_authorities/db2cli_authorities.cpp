// A GRANT, REVOKE, CREATE TABLESPACE or ALTER BUFFERPOOL of DB2, as the stand-in gives it effect. Whatever names and
// texts it holds, each statement that comes of it must be one that the server reads: it may fail for what it finds,
// never for its syntax. The statements run in a transaction that is rolled back.

#include <cstdlib>
#include <cstring>

#include "standins/db2cli/authorities.h"
#include "standins/db2cli/catalog_statements.h"
#include "standins/postgres/pipeline.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"

namespace tarv {
namespace {

constexpr const char* kSyntaxError = "42601";

bool is_syntax_error(PGconn* link, const std::string& sql, const std::vector<postgres::Parameter>& parameters) {
    std::vector<const char*> values;
    for (const postgres::Parameter& parameter : parameters)
        values.push_back(parameter.bytes ? parameter.bytes->c_str() : nullptr);
    postgres::Rows(PQexec(link, "SAVEPOINT fuzz"));
    PGresult* result =
        PQexecParams(link, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const bool syntax = state && std::strcmp(state, kSyntaxError) == 0;
    PQclear(result);
    postgres::Rows(PQexec(link, "ROLLBACK TO SAVEPOINT fuzz"));
    return syntax;
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    static const test::Environment environment;
    static const test::DirectConnection direct;
    static const bool ready = [] {
        direct.execute("CREATE SCHEMA IF NOT EXISTS own; CREATE TABLE IF NOT EXISTS own.t (k integer)");
        return true;
    }();
    (void)ready;
    const auto tokens = postgres::tokenize(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!tokens) return 0;
    PGconn* link = direct.link();
    postgres::Rows(PQexec(link, "BEGIN"));
    if (const auto statements = db2cli::authority_statements(*tokens, "own")) {
        for (const std::string& statement : *statements) {
            if (is_syntax_error(link, statement, {})) std::abort();
        }
    }
    if (const auto statement = db2cli::catalog_statement(*tokens, "own")) {
        if (is_syntax_error(link, statement->sql, statement->parameters)) std::abort();
    }
    postgres::Rows(PQexec(link, "ROLLBACK"));
    return 0;
}
