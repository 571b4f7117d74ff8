#pragma once

#include <gmock/gmock.h>

#include <string>

#include "env/users/password.h"
#include "platform/file.h"
#include "support/installation/front_end.h"
#include "support/odbc/odbc_session.h"
#include "support/postgres/direct_connection.h"

namespace tarv::test {

constexpr const char* kAdministrator = "sa";
constexpr const char* kAdministratorPassword = "s'a; --secret";

/// The installation front end of sudrel, over a server whose administrator is sa.
class FrontEnd : public InstallationFrontEnd {
public:
    explicit FrontEnd(const Environment& environment) : InstallationFrontEnd(environment, "sudrel") {}

    ProgramResult sudrel(std::vector<std::string> arguments) const { return run(std::move(arguments)); }
    ProgramResult process() const { return sudrel({"-C", file()}); }

    /// A new file, filled in for the local server: the group's database `group`, the user `user` with `password`.
    void prepare(const std::string& group, const std::string& user, const std::string& password) const {
        ASSERT_EQ(sudrel({"-x", file()}).status, 0);
        choose("10");
        set_password("ttmorv.msql.sa", kAdministratorPassword);
        set("AUTHENTICATION_PARAMETER", "ttmorv.msql.grp", group);
        set_password("ttmorv.msql.grp", "owner's");
        set("AUTHENTICATION_PARAMETER", "ttmorv.msql.user", user);
        set_password("ttmorv.msql.user", password);
    }

    std::string error_code() const { return value("//DB_ERROR/@ERROR_CODE"); }
    std::string error_message() const { return value("//DB_ERROR/@ERROR_MESSAGE"); }
    std::string validity(const std::string& kind, const std::string& name) const {
        return value(in_local(kind + "[@NAME='" + name + "']/@VALID"));
    }
};

/// An environment whose SQL Server has its administrator, and logs every statement that it runs.
struct SqlServerInstallation : testing::Test {
    void SetUp() override {
        install_driver(environment);
        ASSERT_EQ(OdbcSession("Driver={SQL Server};UID=tarv;PWD={unused};", "").connected.sqlstate, "");
        // sa is a sysadmin of the stand-in and no superuser of the server: a login with CREATEROLE in the sysadmins'
        // role, which the environment's own account's first connection makes; the server's administrator lets the role
        // mark what it makes with its kind.
        superuser().make_account(kAdministrator, kAdministratorPassword, "CREATEROLE");
        superuser().execute(std::string("GRANT msql_sysadmin TO ") + kAdministrator +
                            "; GRANT SET ON PARAMETER tarv.kind TO msql_sysadmin");
        superuser().execute("ALTER SYSTEM SET log_statement = 'all'");
        superuser().execute("SELECT pg_reload_conf()");
    }

    int64_t count(const std::string& query) const { return direct.number(query); }
    /// The roles and databases beside the owner's and the administrator's.
    int64_t made() const {
        return count(
                   "SELECT count(*) FROM pg_roles WHERE rolname NOT IN ('tarv', 'postgres', 'sa', 'msql_sysadmin') AND "
                   "rolname !~ '^pg_'") +
               count("SELECT count(*) FROM pg_namespace WHERE nspname LIKE '%.dbo' AND nspname <> 'master.dbo'");
    }

    Environment environment;
    DirectConnection direct;
    FrontEnd front{environment};
};

}  // namespace tarv::test
