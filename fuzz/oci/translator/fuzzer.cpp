// The input is a statement in Oracle's SQL. What the OCI stand-in takes, PostgreSQL must prepare, or refuse as the
// input's fault: a query or a change is prepared, and anything else runs in a transaction that is rolled back. A
// text that PostgreSQL cannot parse is ORA-00900 to the caller, as a text that the stand-in refuses; but what the
// translator claims to rewrite, an outer join's mark in a query, must never reach the server.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "standins/oci/dialect.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"

namespace {

using namespace tarv;
using Kind = ocilib::Translation::Kind;

/// The tables that the seeds read, in the schema dbo, made once.
struct Setting {
    Setting() {
        database.execute(ocilib::oracle_schema());
        database.execute(
            "CREATE SCHEMA dbo; SET search_path = dbo, oracle, pg_catalog;"
            "CREATE TABLE dbo.t (k numeric NOT NULL, v varchar(10) COLLATE \"C\" NOT NULL, c char(4) COLLATE \"C\" "
            "NOT NULL, d timestamp(0) NOT NULL, r bytea NOT NULL, r1 numeric NOT NULL, r2 numeric NOT NULL)");
    }

    test::Environment environment;
    test::DirectConnection database;
};

/// A server that ends the connection or fails inside is no answer that a caller could be given.
bool is_the_translators_fault(const std::string& sqlstate) {
    return sqlstate.empty() || sqlstate.starts_with("XX") || sqlstate.starts_with("08") || sqlstate.starts_with("57");
}

/// The text without its string literals.
std::string without_strings(const std::string& sql) {
    std::string rest;
    bool in_string = false;
    for (const char c : sql) {
        if (c == '\'') in_string = !in_string;
        if (!in_string && c != '\'') rest += c;
    }
    return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static Setting setting;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ocilib::Translation translation = ocilib::translate(text);
    if (translation.refused != 0 || translation.kind == Kind::kNothing) return 0;
    if (translation.kind == Kind::kQuery && without_strings(translation.sql).find("( + )") != std::string::npos) {
        std::fprintf(stderr, "An outer join's mark is left in\n%s\nof\n%s\n", translation.sql.c_str(), text.c_str());
        std::abort();
    }
    const bool prepares = translation.kind == Kind::kQuery || translation.kind == Kind::kChange;
    const std::string statement = prepares ? "PREPARE fuzzed AS " + translation.sql : translation.sql;
    PGresult* result = PQexec(setting.database.link(), ("BEGIN; " + statement).c_str());
    const char* sqlstate = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const bool failed = PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK;
    if (failed && is_the_translators_fault(sqlstate ? sqlstate : "")) {
        std::fprintf(stderr, "PostgreSQL does not take the translation\n%s\nof\n%s\n%s\n", translation.sql.c_str(),
                     text.c_str(), PQresultErrorMessage(result));
        std::abort();
    }
    PQclear(result);
    PQclear(PQexec(setting.database.link(), "ROLLBACK; DEALLOCATE ALL"));
    return 0;
}
