// sudrel -C over a file of 10,000 parameters with nothing queued, beside xmllint --format of the same file; and a
// whole installation by sudrel, from the check to the removal, beside a psql script of the same logons and
// statements: the administrator's logon of each action, the database, the two logins, the group and the user.
#include <benchmark/benchmark.h>

#include "env/users/password.h"
#include "support/installation/front_end.h"
#include "support/installation/yardstick.h"
#include "support/odbc/odbc_session.h"
#include "support/postgres/direct_connection.h"
#include "support/programs.h"

namespace tarv {
namespace {

constexpr const char* kPassword = "s'a; --secret";

/// The environment, its administrator and the driver, made once.
struct Server {
    Server() {
        test::install_driver(environment);
        // sa is the stand-in's sysadmin and no superuser, in the role that the owner's first connection makes.
        test::OdbcSession("Driver={SQL Server};UID=tarv;PWD={unused};", "");
        direct.make_account("sa", kPassword, "CREATEROLE");
        direct.execute("GRANT msql_sysadmin TO sa; GRANT SET ON PARAMETER tarv.kind TO msql_sysadmin");
    }
    test::Environment environment;
    // The server's upkeep: making the administrator, and taking back what a round left.
    test::DirectConnection direct = test::superuser();
};

void prepare(const test::InstallationFrontEnd& front) {
    front.run({"-x", front.file()});
    front.choose("10");
    front.set_password("ttmorv.msql.sa", kPassword);
    front.set("AUTHENTICATION_PARAMETER", "ttmorv.msql.grp", "benchdb");
    front.set_password("ttmorv.msql.grp", "group's");
    front.set("AUTHENTICATION_PARAMETER", "ttmorv.msql.user", "clerk");
    front.set_password("ttmorv.msql.user", "clerk's");
    front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_VALIDATE", "DBADM_DATABASE_ADD"});
}

void queue_empty(benchmark::State& state, bool ours) {
    static const test::Environment environment;
    test::measure_empty_queue(state, environment, "sudrel", "ttmorv.msql.p", ours);
}

void install(benchmark::State& state, bool ours) {
    static const Server server;
    const test::InstallationFrontEnd front(server.environment, "sudrel");
    const std::string address = "host=" + server.environment.path("db/socket") + " dbname=postgres user=sa";
    // Three actions, each logged on as the administrator, who as no superuser joins the roles of what it changes; the
    // verifiers are made beside the server, as sudrel's are.
    const std::vector<std::string> scripts = {
        "SELECT value_in_use FROM msql.configurations WHERE configuration_id = 518; SELECT 1 FROM pg_namespace WHERE "
        "nspname = 'benchdb.dbo'",
        "CREATE SCHEMA \"benchdb.dbo\"; GRANT USAGE, CREATE ON SCHEMA \"benchdb.dbo\" TO msql_sysadmin; INSERT INTO "
        "msql.databases VALUES ('benchdb', 'FULL', 'd', '/d.mdf', 1000, "
        "'l', "
        "'/l.ldf', 400, false); CREATE ROLE benchdb LOGIN PASSWORD '" +
            server.direct.verifier("benchdb", "group's") +
            "'; INSERT INTO msql.logins VALUES ('benchdb', 'benchdb'); GRANT benchdb TO sa; ALTER SCHEMA "
            "\"benchdb.dbo\" "
            "OWNER TO benchdb; "
            "CREATE ROLE benchdbg NOLOGIN; INSERT INTO msql.principals VALUES ('benchdb', 'benchdbg', 'R', "
            "'benchdbg'); GRANT USAGE, CREATE ON SCHEMA \"benchdb.dbo\" TO benchdbg; CREATE ROLE clerk LOGIN "
            "PASSWORD '" +
            server.direct.verifier("clerk", "clerk's") +
            "'; INSERT INTO msql.logins VALUES ('clerk', 'master'); GRANT USAGE ON SCHEMA \"benchdb.dbo\" TO clerk; "
            "INSERT INTO msql.principals VALUES ('benchdb', 'clerk', 'S', 'clerk'); GRANT benchdbg TO clerk; REVOKE "
            "benchdb FROM sa",
        "GRANT benchdbg, benchdb, clerk TO sa; DROP OWNED BY benchdbg; DROP ROLE benchdbg; DROP SCHEMA \"benchdb.dbo\" "
        "CASCADE; DELETE FROM msql.principals "
        "WHERE database = 'benchdb'; DELETE FROM msql.databases WHERE name = 'benchdb'; DROP OWNED BY benchdb; DROP "
        "ROLE benchdb; DELETE FROM msql.logins WHERE name = 'benchdb'; DROP OWNED BY clerk; DROP ROLE clerk; DELETE "
        "FROM msql.logins WHERE name = 'clerk'",
    };
    for (auto _ : state) {
        if (ours) {
            // The user's login stays after a removal; the next round makes it again.
            test::measure_installation(
                state, front, [&] { prepare(front); },
                [&] {
                    server.direct.execute("DROP OWNED BY clerk; DROP ROLE IF EXISTS clerk; DELETE FROM msql.logins");
                });
            continue;
        }
        if (const auto failed = test::run_psql_scripts(address, scripts, kPassword))
            state.SkipWithError(failed->c_str());
    }
}

BENCHMARK_CAPTURE(queue_empty, sudrel, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(queue_empty, xmllint, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(install, sudrel, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(install, psql, false)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tarv
