// venmor -C over a file of 10,000 parameters with nothing queued, beside xmllint --format of the same file; and a
// whole installation by venmor, from the check to the removal, beside a psql script of the same logons and
// statements: the DBA's logon of each action, the group's account with its role, and the installation user.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "support/installation/front_end.h"
#include "support/installation/yardstick.h"
#include "support/postgres/direct_connection.h"
#include "support/programs.h"

namespace tarv {
namespace {

constexpr const char* kPassword = "dba's; --secret";

void prepare(const test::InstallationFrontEnd& front, const test::Environment& environment) {
    front.run({"-x", front.file()});
    front.choose("101");
    front.set("CONNECT_PARAMETER", "ttmorv.ora.ora_home", environment.path("oracle"), "101");
    front.set("CONNECT_PARAMETER", "ttmorv.ora.ora_sid", "oracle", "101");
    front.set_password("ttmorv.ora.aut_dba", kPassword, "101");
    front.set("AUTHENTICATION_PARAMETER", "ttmorv.ora.aut_group", "shop", "101");
    front.set_password("ttmorv.ora.aut_group", "group's", "101");
    front.set("AUTHENTICATION_PARAMETER", "ttmorv.ora.aut_user", "clerk", "101");
    front.set_password("ttmorv.ora.aut_user", "clerk's", "101");
    front.queue(
        {"DBADM_DATABASE_CHECK", "DBADM_DATABASE_VALIDATE_CONF", "DBADM_DATABASE_VALIDATE", "DBADM_DATABASE_ADD"});
}

/// The environment and its DBA, made once, with the instance's database, which the first check makes.
struct Server {
    Server() {
        direct.make_account("system", kPassword, "SUPERUSER");
        std::filesystem::create_directories(environment.path("oracle"));
        const test::InstallationFrontEnd front(environment, "venmor");
        prepare(front, environment);
        front.edit({"-d", "/RDBMS_INSTALLATION/ACTION/@*"});
        front.queue({"DBADM_DATABASE_CHECK"});
        front.run({"-C", front.file()});
    }
    test::Environment environment;
    test::DirectConnection direct;
};

void queue_empty(benchmark::State& state, bool ours) {
    static const test::Environment environment;
    test::measure_empty_queue(state, environment, "venmor", "ttmorv.ora.p", ours);
}

/// The user stays after a removal; the next round makes it again.
void remove_the_user() {
    test::DirectConnection("oracle").execute(
        "DROP SCHEMA IF EXISTS clerk CASCADE; DROP OWNED BY clerk; DROP ROLE IF EXISTS clerk; DELETE FROM "
        "oracle.user_rows");
}

void install(benchmark::State& state, bool ours) {
    static const Server server;
    const test::InstallationFrontEnd front(server.environment, "venmor");
    const std::string address = "host=" + server.environment.path("db/socket") + " dbname=oracle user=system";
    const std::vector<std::string> scripts = {
        "SELECT upper(rolname) FROM pg_roles WHERE rolname IN ('shop', 'clerk'); SELECT tablespace_name FROM "
        "oracle.tablespace_rows ORDER BY 1",
        "SELECT file_name, bytes / 1048576 FROM oracle.file_rows",
        "CREATE ROLE shop NOLOGIN PASSWORD '" + server.direct.verifier("shop", "group's") +
            "'; CREATE SCHEMA shop AUTHORIZATION shop; INSERT INTO oracle.user_rows VALUES ('shop', 'USERS', 'TEMP', "
            "false); CREATE ROLE r_shop NOLOGIN; INSERT INTO oracle.user_rows VALUES ('r_shop', NULL, NULL, true); "
            "ALTER ROLE shop LOGIN; GRANT r_shop TO shop; CREATE ROLE clerk NOLOGIN PASSWORD '" +
            server.direct.verifier("clerk", "clerk's") +
            "'; CREATE SCHEMA clerk AUTHORIZATION clerk; INSERT INTO oracle.user_rows VALUES ('clerk', 'USERS', "
            "'TEMP', false); ALTER ROLE clerk LOGIN; GRANT r_shop TO clerk",
        "DROP SCHEMA shop CASCADE; DROP OWNED BY shop; DROP ROLE shop; DROP OWNED BY r_shop; DROP ROLE r_shop; "
        "DELETE FROM oracle.user_rows WHERE username IN ('shop', 'r_shop')",
    };
    for (auto _ : state) {
        if (ours) {
            test::measure_installation(
                state, front, [&] { prepare(front, server.environment); }, remove_the_user);
            continue;
        }
        if (const auto failed = test::run_psql_scripts(address, scripts, kPassword))
            state.SkipWithError(failed->c_str());
        state.PauseTiming();
        remove_the_user();
        state.ResumeTiming();
    }
}

BENCHMARK_CAPTURE(queue_empty, venmor, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(queue_empty, xmllint, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(install, venmor, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(install, psql, false)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tarv
