// The Vertex logon on a server of its own that checks passwords by SCRAM, with every statement in its log.
#include <gmock/gmock.h>

#include <filesystem>
#include <thread>

#include "platform/account.h"
#include "platform/file.h"
#include "platform/process.h"
#include "standins/postgres/pipeline.h"
#include "support/tax/vertex_fixture.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Initdb reads this password from a file, and admin() puts it in its connection string, so it must
// hold no character that libpq would need quoted.
constexpr const char* kAdminPassword = "admin.pw.41";
// ThePasswordIsInNoLog looks for this text in whole logs, so it has to be one that nothing else
// would print by chance.
constexpr const char* kUserPassword = "user.pw.Qz93";
// The server listens on no TCP address, so the number only names the socket file inside the
// server's own directory. Servers in other directories can use the same one at once.
constexpr const char* kPort = "5499";

/// A PostgreSQL server in a directory of its own under /tmp, which its account can reach, stopped by its process id.
class ScramCluster {
public:
    // The process id keeps test processes that run side by side apart: process 4321 gets
    // /tmp/tarv_scram_4321. Within one process the path is the same each time, so only one cluster
    // may live at a time.
    ScramCluster() : directory_(formatted("/tmp/tarv_scram_%d", platform::process_id())) {
        // Process ids come round again and initdb refuses a data directory that is not empty, so
        // what an earlier process left has to go first.
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        // PostgreSQL refuses to run as root, so a superuser hands the server to the postgres
        // account. Otherwise account_ stays empty, and own() and as_server() change nothing.
        const std::optional<platform::Account> account =
            platform::is_superuser() ? platform::find_account("postgres") : std::nullopt;
        if (account) account_ = *account;
        write(directory_ + "/password", kAdminPassword);
        // Initdb runs as the server's account. It creates data inside this directory and reads the
        // password file, so both must belong to that account before it starts.
        own(directory_);
        own(directory_ + "/password");
        // The connections come through the Unix socket, so --auth-local is what makes the server
        // ask for a password. Initdb's default there is trust, under which the refused logins of
        // these tests would succeed.
        const ProgramResult made = run_program(
            as_server({.program = server_program("initdb"),
                       .arguments = {"-D", directory_ + "/data", "-U", "admin", "--pwfile=" + directory_ + "/password",
                                     "--auth-local=scram-sha-256", "--auth-host=scram-sha-256"}}));
        if (made.status != 0) throw std::runtime_error("initdb: " + made.output + made.errors);
        const platform::Result<platform::Descriptor> log = platform::open_file(
            directory_ + "/server.log", {.access = platform::Access::kWrite, .create = true, .truncate = true});
        own(directory_ + "/server.log");
        // With the logging collector off the server writes its log to its error stream, which goes
        // to server.log here. The log_statement setting puts the text of each statement there, and
        // -k puts the socket in the cluster's directory.
        platform::Result<platform::ChildProcess> server = platform::ChildProcess::start(
            as_server({.program = server_program("postgres"),
                       .arguments = {"-D", directory_ + "/data", "-k", directory_, "-p", kPort, "-c",
                                     "listen_addresses=", "-c", "log_statement=all", "-c", "logging_collector=off"},
                       .output = log->number(),
                       .errors = log->number()}));
        if (!server) throw std::runtime_error("cannot start the server");
        server_.emplace(std::move(*server));
        // A started process does not accept connections yet, so logins as admin are repeated until
        // one works. Each try opens a link of its own, closed when the condition has been
        // evaluated.
        if (!eventually([&] { return PQstatus(admin().get()) == CONNECTION_OK; }))
            throw std::runtime_error("the server does not answer: " + server_log());
    }
    // The server is waited for before its directory goes, since it still writes files there while
    // it shuts down.
    ~ScramCluster() {
        if (server_) {
            server_->terminate();
            server_->wait();
        }
        std::filesystem::remove_all(directory_);
    }

    std::string server() const { return directory_ + ":" + kPort; }
    // A log that cannot be read gives an empty text, so a test that expects something to be absent
    // also needs a check that something is present.
    std::string server_log() const { return platform::read_file(directory_ + "/server.log").value_or(""); }

    // Opens a new connection on each call, which the returned link owns. A host that begins with a
    // slash is the directory of a socket to libpq. The link comes back even when the login failed,
    // so the caller has to look at its status.
    postgres::Link admin() const {
        const std::string settings = formatted("host=%s port=%s dbname=postgres user=admin password=%s",
                                               directory_.c_str(), kPort, kAdminPassword);
        return postgres::Link(PQconnectdb(settings.c_str()));
    }
    /// Runs the statements; `unlogged`, they stay out of the server's log, which is for what the products send.
    void execute(const std::string& sql, bool unlogged = false) const {
        const postgres::Link link = admin();
        // SET lasts for the session, so both texts go through one link. They are sent apart
        // because the server decides on logging a text before it runs any of it: a SET in front of
        // the statements in one string would come too late for them.
        for (const std::string& each : {std::string(unlogged ? "SET log_statement = 'none'" : "SELECT 1"), sql}) {
            const postgres::Rows rows(PQexec(link.get(), each.c_str()));
            if (const postgres::Outcome failed = postgres::failure_of(rows, link.get()))
                throw std::runtime_error(failed->message);
        }
    }

private:
    // Looks through the directories of the installed versions and takes the first that has the
    // program. The bare name is the fallback when none has it.
    static std::string server_program(const std::string& name) {
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql")) {
            const std::string path = entry.path().string() + "/bin/" + name;
            if (std::filesystem::exists(path)) return path;
        }
        return name;
    }
    platform::Command as_server(platform::Command command) const {
        if (account_) command.account = account_;
        return command;
    }
    void own(const std::string& path) const {
        if (account_) static_cast<void>(platform::set_owner(path, account_->user_id));
    }
    static void write(const std::string& path, const std::string& text) {
        const platform::Result<platform::Descriptor> file =
            platform::open_file(path, {.access = platform::Access::kWrite, .create = true, .truncate = true});
        if (file) static_cast<void>(platform::write_all(file->number(), text));
    }

    std::string directory_;
    // Set only when the tests run as superuser and a postgres account exists.
    std::optional<platform::Account> account_;
    std::optional<platform::ChildProcess> server_;
};

class Logon : public VertexBridgeTest {
protected:
    void SetUp() override {
        cluster.emplace();
        // The statement carries the password in plain text. Logged, it would make
        // ThePasswordIsInNoLog find the password in the server's log, whatever the bridge does.
        cluster->execute(formatted("CREATE ROLE vx LOGIN PASSWORD '%s'", kUserPassword), true);
        cluster->execute(vertex_schema_statements());
        // The grants follow the schema statements because ALL TABLES covers only the tables that
        // exist at that moment. The role may add to the register but not read it.
        cluster->execute(
            "GRANT USAGE ON SCHEMA vx_geo, vx_rate, vx_tdm, vx_reg TO vx;"
            "GRANT SELECT ON ALL TABLES IN SCHEMA vx_geo, vx_rate, vx_tdm TO vx;"
            "GRANT INSERT ON vx_reg.register TO vx;"
            "INSERT INTO vx_geo.locations VALUES ('NV', 'Reno', '89501', 'Washoe', '290310000')");
        // VERTEXGEO has to stay first: ARefusedLoginOrAMissingSchemaIsLoggedWithItsCode replaces
        // variables[0].
        variables = {"VERTEXGEO=vx_geo",
                     "VERTEXRATE=vx_rate",
                     "VERTEXTDM=vx_tdm",
                     "VERTEXREG=vx_reg",
                     "VERTEXSERVER=" + cluster->server(),
                     "PGDATABASE=postgres",
                     "VERTEXDEBUG=1",
                     "FISCORLOG=2"};
    }

    /// Starts the bridge as the user with the password, asks for an address and ends it; returns the answer, of
    /// `expected` replies when that is known.
    std::vector<std::string> look_up(const std::string& user, const std::string& password, size_t expected = 0) {
        variables.push_back("VERTEXUSER=" + user);
        variables.push_back("VERTEXPWD=" + password);
        start({"1", "2"});
        EXPECT_EQ(reply(), "10~0~1~2~0~~");
        EXPECT_TRUE(send("8~2~1~2~1~"));
        EXPECT_TRUE(send("9~2~1~2~0~Reno~NV~~"));
        std::vector<std::string> answer = replies(expected);
        EXPECT_TRUE(send("2~0~1~2~0~"));
        EXPECT_EQ(exit_code(), 0);
        // Drops the user and password pushed above, so that the next call in the same test does
        // not start with two pairs of them.
        variables.resize(variables.size() - 2);
        return answer;
    }

    std::string vertex_log() const { return environment.read("log/vertex.log"); }

    std::optional<ScramCluster> cluster;
};

TEST_F(Logon, TheProductsUserAndPasswordOpenItsDatabases) {
    // The three replies are the acknowledgement, a header that announces one row, and the row
    // itself, with the code and county that SetUp inserted for Reno.
    EXPECT_THAT(look_up("vx", kUserPassword, 3),
                testing::ElementsAre("10~0~1~2~0~~", "6~2~1~2~1~0~", "7~2~1~2~1~Reno~NV~~290310000~Washoe~"));
    EXPECT_THAT(vertex_log(), HasSubstr("VstOpenDb(eVstDbTypeRegister) passed."));
    EXPECT_THAT(vertex_log(), HasSubstr("LocOpenDb passed."));
}

TEST_F(Logon, ARefusedLoginOrAMissingSchemaIsLoggedWithItsCode) {
    // The first two logins are refused and the third succeeds but finds no schema, which both
    // libraries report with another code. The bridge answers 1401 in all three, so only the log
    // tells them apart.
    const struct {
        std::string user, password, geo;
        const char *location, *tax;
    } cases[] = {
        {"vx", "wrong.pw", "vx_geo", "eLocDbRetDatabaseError.", "eVstDbRetCdInvalidPassword."},
        // SCRAM tells a role that is not there from a wrong password to nobody.
        {"nobody_here", kUserPassword, "vx_geo", "eLocDbRetDatabaseError.", "eVstDbRetCdInvalidPassword."},
        {"vx", kUserPassword, "vx_none", "eLocDbRetInvalidDataSource.", "eVstDbRetCdInvalidDataSource."},
    };
    for (const auto& each : cases) {
        // The log directory is emptied for each case, otherwise the entries of the case before
        // could satisfy the checks.
        std::filesystem::remove_all(environment.path("log"));
        std::filesystem::create_directories(environment.path("log"));
        variables[0] = "VERTEXGEO=" + each.geo;
        EXPECT_THAT(look_up(each.user, each.password, 2),
                    testing::ElementsAre("10~0~1~2~0~~", "5~0~1~2~0~1401.000000~"))
            << each.user;
        EXPECT_THAT(vertex_log(), HasSubstr(std::string("LocOpenDb() failed, returned ") + each.location)) << each.user;
        EXPECT_THAT(vertex_log(), HasSubstr(std::string("VstOpenDb(eVstDbTypeLocation) failed, returned ") + each.tax))
            << each.user;
    }
}

TEST_F(Logon, ThePasswordIsInNoLog) {
    // One login that works and one that is refused, because the two take different paths through
    // the logging.
    look_up("vx", kUserPassword);
    look_up("vx", "wrong.pw");
    for (const std::string& log :
         {environment.logs(), environment.read("log/vertex.log"), environment.read("log/fiscor_msg.log"),
          environment.read("log/log.fiscor"), cluster->server_log()}) {
        EXPECT_THAT(log, Not(HasSubstr(kUserPassword)));
        EXPECT_THAT(log, Not(HasSubstr("wrong.pw")));
    }
    // Shows that the server's log was read and does hold the products' statements. Without it the
    // checks above would also pass on an empty text.
    EXPECT_THAT(cluster->server_log(), HasSubstr("FROM \"vx_geo\".locations"));
}

}  // namespace
}  // namespace tarv::test
