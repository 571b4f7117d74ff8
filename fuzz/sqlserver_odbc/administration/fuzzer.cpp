// The input is a statement of SQL Server's administration in T-SQL, which the ODBC stand-in runs on the environment's
// server as its owner, in the database master, and commits as the driver manager's autocommit does. Whatever it is,
// the server must refuse it with SQL Server's number or do it: the connection stays usable, every password that a role
// holds is a SCRAM verifier, never the text that the statement gave, and a login that the statement made has exactly
// its name.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "standins/sqlserver_odbc/administration.h"
#include "standins/sqlserver_odbc/translator.h"
#include "support/environment.h"
#include "support/postgres/administration_checks.h"
#include "support/postgres/direct_connection.h"

namespace {

using namespace tarv;
using sqlserver_odbc::AdminKind;

struct Setting {
    Setting() {
        const postgres::Login login{.search_path = "msql",
                                    .is_installed = sqlserver_odbc::kIsInstalled,
                                    .installation = sqlserver_odbc::kInstallation};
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
    const auto translated = sqlserver_odbc::translate(text);
    const auto* translation = std::get_if<sqlserver_odbc::Translation>(&translated);
    if (!translation || translation->verb != sqlserver_odbc::Verb::kAdminister || !translation->administration)
        return 0;
    const sqlserver_odbc::Administration& statement = *translation->administration;
    const auto failed = sqlserver_odbc::administer(setting.connection, "master", statement);
    if (failed && failed->native <= 0) fault("An error without SQL Server's number", text);
    // The driver manager's autocommit ends the statement's work: kept when it succeeded.
    if (failed) {
        (void)setting.connection.rollback();
    } else if (setting.connection.commit()) {
        fault("What the statement did cannot be committed", text);
    }
    const bool makes = statement.kind == AdminKind::kCreateLogin && !failed;
    const std::optional<std::string> made = makes ? std::optional(statement.names.at(0)) : std::nullopt;
    if (const std::optional<std::string> found = test::administration_fault(setting.connection, setting.direct, made))
        fault(found->c_str(), text);
    return 0;
}
