// The input is a statement of Oracle's administration, which the OCI stand-in runs on the environment's server as its
// owner. Whatever it is, the server must refuse it as an Oracle error or do it: the connection stays usable, every
// password that a role holds is a SCRAM verifier, never the text that the statement gave, and a user or role that
// the statement made has exactly its name.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "standins/oci/administration.h"
#include "standins/oci/dialect.h"
#include "support/environment.h"
#include "support/postgres/administration_checks.h"
#include "support/postgres/direct_connection.h"

namespace {

using namespace tarv;
using Kind = ocilib::Administration::Kind;

struct Setting {
    Setting() {
        const postgres::Login login{
            .search_path = "tarv, oracle, pg_catalog",
            .settings = "SET lock_timeout = 0; SET TimeZone = 'UTC'",
            .is_installed = "SELECT to_regnamespace('oracle') IS NOT NULL AND to_regnamespace('tarv') IS NOT NULL",
            .installation =
                "CREATE SCHEMA IF NOT EXISTS tarv; DO $install$ BEGIN IF to_regnamespace('oracle') IS "
                "NULL THEN " +
                ocilib::oracle_schema() + " END IF; END $install$"};
        if (connection.open(login)) std::abort();
    }

    test::Environment environment;
    test::DirectConnection direct;
    postgres::Connection connection;
};

[[noreturn]] void fault(const char* what, const std::string& text) {
    std::fprintf(stderr, "%s\nafter\n%s\n", what, text.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static Setting setting;
    const std::string text(reinterpret_cast<const char*>(data), size);
    bool refused = false;
    const std::optional<ocilib::Administration> statement = ocilib::parse_administration(text, refused);
    if (!statement) return 0;
    const std::optional<ocilib::OracleError> failed = ocilib::administer(setting.connection, "tarv", *statement);
    if (failed && failed->code <= 0) fault("An error without Oracle's number", text);
    (void)setting.connection.rollback();
    const bool makes = statement->kind == Kind::kCreateUser || statement->kind == Kind::kCreateRole;
    const std::optional<std::string> made = makes && !failed ? std::optional(statement->names.at(0)) : std::nullopt;
    if (const std::optional<std::string> found = test::administration_fault(setting.connection, setting.direct, made))
        fault(found->c_str(), text);
    return 0;
}
