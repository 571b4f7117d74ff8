#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/process.h"
#include "standins/postgres/cluster.h"
#include "standins/postgres/owner_role.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"
#include "support/programs.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

std::string installed(const std::string& program) {
    for (const fs::directory_entry& version : fs::directory_iterator("/usr/lib/postgresql")) {
        if (fs::exists(version.path() / "bin" / program)) return (version.path() / "bin" / program).string();
    }
    throw std::runtime_error(program + " is not installed");
}

std::optional<platform::Account> server_account() {
    return platform::is_superuser() ? platform::find_account("postgres") : std::nullopt;
}

void run_as_server(platform::Command command, const std::string& log) {
    const auto output = platform::open_file(log, {.access = platform::Access::kWrite, .create = true, .append = true});
    ASSERT_TRUE(output);
    command.output = command.errors = output->number();
    command.variables = {"LC_ALL=C"};
    command.directory = "/";
    command.account = server_account();
    const auto ended = platform::run(command);
    ASSERT_TRUE(ended && ended->succeeded()) << platform::read_file(log).value_or("");
}

/// The data as an earlier release made them, with the environment's account as the server's first role, which made
/// what the statements make, one to a line.
void make_data_of_an_earlier_release(const Environment& environment, const std::string& statements) {
    const std::string data = environment.path("db/data"), log = environment.path("db/server.log");
    for (const std::string& directory : {environment.path("db"), environment.path("db/socket"), data}) {
        ASSERT_TRUE(platform::make_directories(directory));
        if (directory != environment.path("db") && server_account()) {
            ASSERT_TRUE(platform::set_owner(directory, server_account()->user_id));
        }
        ASSERT_TRUE(platform::set_permissions(directory, directory == data ? 0700 : 0750));
    }
    const auto folder = platform::open_directory(data);
    ASSERT_TRUE(folder);
    const std::string through = "/proc/self/fd/" + std::to_string(folder->number());
    run_as_server({.program = installed("initdb"),
                   .arguments = {"-D", through, "-U", "tarv", "--auth-local=trust", "--encoding=UTF8", "--locale=C"},
                   .inherited = {folder->number()}},
                  log);
    environment.write("statements.sql", statements);
    const auto input = platform::open_file(environment.path("statements.sql"), {});
    ASSERT_TRUE(input);
    platform::Command single{.program = installed("postgres"),
                             .arguments = {"--single", "-D", through, "postgres"},
                             .inherited = {folder->number()}};
    single.input = input->number();
    run_as_server(single, log);
}

TEST(OwnerRole, IsNoSuperuserOfANewServerAndMakesDatabasesRolesAndSchemas) {
    const Environment environment;
    const DirectConnection direct;
    EXPECT_EQ(direct
                  .execute("SELECT rolsuper::text || rolcreatedb::text || rolcreaterole::text FROM pg_roles "
                           "WHERE rolname = current_user")
                  .value(0, 0),
              "falsetruetrue");
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_roles WHERE rolsuper AND rolname = 'postgres' AND oid = 10"), 1);
    direct.execute("CREATE ROLE clerk LOGIN");
    direct.execute("CREATE DATABASE second");
    EXPECT_THROW(direct.execute("ALTER SYSTEM SET log_statement = 'all'"), std::runtime_error);
    EXPECT_THROW(direct.execute("CREATE ROLE boss SUPERUSER"), std::runtime_error);

    // Another account that may make tables in one of the owner's schemas makes no code there, in a database that the
    // owner makes later too; the owner does.
    for (const std::string database : {"", "second"}) {
        SCOPED_TRACE(database);
        const DirectConnection owner(database);
        owner.execute(
            "CREATE SCHEMA shop; CREATE TABLE shop.items (id integer); GRANT USAGE, CREATE ON SCHEMA shop "
            "TO clerk; CREATE FUNCTION shop.stamp() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN RETURN "
            "NEW; END $f$");
        const DirectConnection clerk(database, DirectConnection::As::kSuperuser);
        clerk.execute("SET ROLE clerk; CREATE TABLE shop.own (id integer)");
        // A trigger that runs the owner's function is the owner's code.
        clerk.execute("CREATE TRIGGER stamped BEFORE INSERT ON shop.own FOR EACH ROW EXECUTE FUNCTION shop.stamp()");
        for (const std::string code :
             {"CREATE FUNCTION shop.planted() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN RETURN NEW; END $f$",
              "CREATE FUNCTION shop.lower(bpchar) RETURNS text LANGUAGE sql RETURN 'x'",
              "CREATE OPERATOR shop.= (LEFTARG = integer, RIGHTARG = integer, FUNCTION = int4ne)",
              "CREATE DOMAIN shop.code AS text", "CREATE RULE kept AS ON INSERT TO shop.own DO INSTEAD NOTHING"}) {
            SCOPED_TRACE(code);
            try {
                clerk.execute(code);
                ADD_FAILURE() << "made";
            } catch (const std::runtime_error& refused) {
                EXPECT_THAT(refused.what(), testing::HasSubstr("only the owner of schema shop may make"));
            }
        }
    }
}

// An account of the operating system that may reach the socket, as a member of its directory's group, runs programs as
// the environment's account, and is refused as the server's superuser; the account that made the server is not.
TEST(OwnerRole, TheSuperuserIsReachedOnlyByTheAccountsThatKeepTheServer) {
    if (!platform::is_superuser()) GTEST_SKIP() << "only the superuser runs a process as another account";
    const Environment environment;
    const DirectConnection direct(std::string(), DirectConnection::As::kSuperuser);
    EXPECT_EQ(direct.execute("SELECT rolsuper::text FROM pg_roles WHERE rolname = current_user").value(0, 0), "true");

    const auto sockets = platform::file_status(environment.path("db/socket"));
    ASSERT_TRUE(sockets);
    ASSERT_EQ((sockets->mode & 0070), 0050u);
    fs::permissions(environment.root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const auto member = platform::find_account("nobody");
    ASSERT_TRUE(member);
    // 0: it reaches the environment's account alone; 1: it reaches the superuser; 2: it reaches neither.
    ForkedProcess client([&] {
        const gid_t group = sockets->group;
        if (::setgroups(1, &group) != 0 || ::setgid(member->group_id) != 0 || ::setuid(member->user_id) != 0) return 3;
        const std::string address = "host=" + environment.path("db/socket") + " port=5432 dbname=postgres user=";
        const auto reaches = [&](const char* role) {
            PGconn* link = PQconnectdb((address + role).c_str());
            const bool reached = PQstatus(link) == CONNECTION_OK;
            if (!reached) std::fprintf(stderr, "%s: %s", role, PQerrorMessage(link));
            PQfinish(link);
            return reached;
        };
        if (reaches(postgres::kSuperuserRole)) return 1;
        return reaches(postgres::kOwnerRole) ? 0 : 2;
    });
    EXPECT_EQ(client.wait(), 0) << environment.read("db/server.log");
    EXPECT_THAT(environment.read("db/server.log"),
                testing::HasSubstr("Peer authentication failed for user \"postgres\""));
}

TEST(OwnerRole, OfAServerOfAnEarlierReleaseIsTheSuperuserNoMoreAndOwnsWhatItMadeWithItsDataKept) {
    const Environment environment;
    make_data_of_an_earlier_release(environment,
                                    "CREATE SCHEMA shop\n"
                                    "CREATE TABLE shop.items (id serial PRIMARY KEY, name text)\n"
                                    "INSERT INTO shop.items (name) VALUES ('kept'), ('also kept')\n"
                                    "CREATE FUNCTION shop.label(t text) RETURNS text LANGUAGE sql RETURN 'item ' || t\n"
                                    "CREATE VIEW shop.labels AS SELECT shop.label(name) FROM shop.items\n"
                                    "CREATE ROLE clerk LOGIN\n"
                                    "GRANT tarv TO clerk\n"
                                    "CREATE ROLE sales LOGIN\n"
                                    "GRANT tarv TO sales\n"
                                    "CREATE SCHEMA \"sales.informix\"\n"
                                    "CREATE TABLE \"sales.informix\".orders (id integer)\n"
                                    "CREATE ROLE shopper LOGIN\n"
                                    "CREATE SCHEMA \"mart.dbo\" AUTHORIZATION shopper\n"
                                    "CREATE ROLE reader\n"
                                    "ALTER DEFAULT PRIVILEGES IN SCHEMA shop GRANT SELECT ON TABLES TO reader\n"
                                    "CREATE ROLE anna LOGIN\n"
                                    "CREATE TABLE shop.annas (id integer)\n"
                                    "ALTER TABLE shop.annas OWNER TO anna\n"
                                    "GRANT SELECT ON shop.annas TO reader\n"
                                    "SELECT lo_create(4711)\n"
                                    "CREATE DATABASE second\n");

    EXPECT_FALSE(postgres::Cluster().start());
    const DirectConnection direct;
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_roles WHERE rolname = 'tarv' AND NOT rolsuper AND rolcreatedb "
                            "AND rolcreaterole AND rolcanlogin"),
              1);
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_roles WHERE rolname = 'postgres' AND rolsuper AND oid = 10"), 1);
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_roles WHERE rolname = 'tarv_upkeep'"), 0);

    // The owner reads and writes its tables, which it could not if it did not own them, as it is no superuser.
    EXPECT_EQ(direct.execute("SELECT string_agg(label, ', ' ORDER BY label) FROM shop.labels").value(0, 0),
              "item also kept, item kept");
    direct.execute("INSERT INTO shop.items (name) VALUES ('new')");
    EXPECT_EQ(direct.number("SELECT max(id) FROM shop.items"), 3);
    const std::string owners =
        "SELECT (SELECT nspowner::regrole::text FROM pg_namespace WHERE nspname = 'shop') || ' ' || "
        "(SELECT string_agg(relname || '=' || relowner::regrole::text, ' ' ORDER BY relname) FROM pg_class WHERE "
        "relnamespace = 'shop'::regnamespace) || ' ' || "
        "(SELECT proowner::regrole::text FROM pg_proc WHERE proname = 'label') || ' ' || "
        "(SELECT lomowner::regrole::text FROM pg_largeobject_metadata WHERE oid = 4711) || ' ' || "
        "(SELECT string_agg(datname || '=' || datdba::regrole::text, ' ' ORDER BY datname) FROM pg_database WHERE "
        "NOT datistemplate)";
    EXPECT_EQ(
        direct.execute(owners).value(0, 0),
        "tarv annas=anna items=tarv items_id_seq=tarv items_pkey=tarv labels=tarv tarv tarv postgres=tarv second=tarv");

    // A member of the old owner is no member of the superuser. An Informix group that the membership made the DBA of
    // its database keeps the DBA's rights there, those on later tables too, and gets none on another database's tables,
    // nor does any other member; what the old owner granted by default, the new one does, and the SQL Server database
    // that it gave to a login, it still enters.
    direct.execute("CREATE TABLE shop.later (id integer); CREATE TABLE \"sales.informix\".later (id integer)");
    EXPECT_EQ(direct
                  .execute("SELECT pg_has_role('clerk', 'postgres', 'MEMBER')::text || ' ' || "
                           "pg_has_role('sales', 'postgres', 'MEMBER')::text || ' ' || "
                           "has_table_privilege('clerk', 'shop.items', 'UPDATE')::text || ' ' || "
                           "has_table_privilege('clerk', 'shop.later', 'DELETE')::text || ' ' || "
                           "has_table_privilege('sales', '\"sales.informix\".orders', 'UPDATE')::text || ' ' || "
                           "has_table_privilege('sales', '\"sales.informix\".later', 'TRUNCATE')::text || ' ' || "
                           "has_schema_privilege('sales', 'sales.informix', 'CREATE')::text || ' ' || "
                           "has_table_privilege('sales', 'shop.items', 'SELECT')::text || ' ' || "
                           "has_schema_privilege('sales', 'shop', 'USAGE')::text || ' ' || "
                           "has_table_privilege('reader', 'shop.later', 'SELECT')::text || ' ' || "
                           "has_table_privilege('reader', 'shop.later', 'INSERT')::text || ' ' || "
                           "has_schema_privilege('mart.dbo', 'USAGE')::text")
                  .value(0, 0),
              "false false false false true true true false false true false true");

    // A table that another account made in the owner's schema, the owner may use, and take back what the old owner
    // granted on it.
    EXPECT_EQ(direct.number("SELECT count(*) FROM shop.annas"), 0);
    direct.execute("REVOKE SELECT ON shop.annas FROM reader");
    EXPECT_EQ(direct.execute("SELECT has_table_privilege('reader', 'shop.annas', 'SELECT')::text").value(0, 0),
              "false");

    // Once settled, the next start finds nothing to do, and changes nothing.
    EXPECT_FALSE(postgres::Cluster().stop());
    EXPECT_FALSE(postgres::Cluster().start());
    EXPECT_EQ(DirectConnection().number("SELECT count(*) FROM shop.items"), 3);
}

}  // namespace
}  // namespace tarv::test
