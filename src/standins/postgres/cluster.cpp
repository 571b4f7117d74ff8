#include "standins/postgres/cluster.h"

#include <libpq-fe.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"
#include "standins/postgres/owner_role.h"
#include "util/strings.h"

namespace tarv::postgres {
namespace {

using namespace std::chrono_literals;
using platform::Command;
using platform::Descriptor;

constexpr std::chrono::milliseconds kPatience = 120s, kPollInterval = 10ms;
constexpr uint32_t kGroupMayEnter = 0750, kPrivate = 0700;

/// The superuser may not run PostgreSQL.
std::optional<platform::Account> server_account() {
    if (!platform::is_superuser()) return std::nullopt;
    const auto account = platform::find_account("postgres");
    return account ? account : platform::find_account("nobody");
}

/// Debian keeps each version's programs in a directory of its own. Existing data need their own version.
std::string server_program(const std::string& name, std::string_view version) {
    const std::string versions = "/usr/lib/postgresql/";
    std::string found = platform::find_program(name).value_or(name);
    for (const std::string& installed : platform::list_directory(versions).value_or({})) {
        const std::string path = versions + installed + "/bin/" + name;
        if (platform::file_exists(path) && (version.empty() || installed == version)) found = path;
    }
    return found;
}

std::string path_through(const Descriptor& directory) {
    return formatted("/proc/self/fd/%d", directory.number());
}

Descriptor opened(platform::Result<Descriptor> result) {
    return result ? std::move(*result) : Descriptor();
}

platform::Status make_server_directory(const std::string& path, uint32_t permissions) {
    if (platform::Status made = platform::make_directories(path); !made) return made;
    if (const auto account = server_account()) {
        if (platform::Status given = platform::set_owner(path, account->user_id); !given) return given;
    }
    return platform::set_permissions(path, permissions);
}

/// Every process of the server holds this lock. Who gets it knows that none runs, and that nobody else starts one.
Descriptor try_lock(const std::string& directory) {
    Descriptor file =
        opened(platform::open_file(directory + "/lock", {.access = platform::Access::kReadWrite, .create = true}));
    return file && platform::lock_region(file.number(), platform::LockType::kExclusive) ? std::move(file)
                                                                                        : Descriptor();
}

platform::Result<platform::ChildProcess> start_logged(const std::string& directory, Command command) {
    const auto log = platform::open_file(directory + "/server.log",
                                         {.access = platform::Access::kWrite, .create = true, .append = true});
    if (!log) return log.error();
    command.variables = {"LC_ALL=C"};
    command.directory = "/";
    command.input = Command::kNowhere;
    command.output = command.errors = log->number();
    command.account = server_account();
    command.own_session = true;
    return platform::ChildProcess::start(command);
}

/// The environment's owner is trusted on the socket, as the environment relies on. The server's superuser, which only
/// the making and the upkeep of the server use, is reachable only by the accounts of the operating system that make
/// and keep it, which the map "upkeep" names: whoever else may reach the socket runs programs as the owner, and is no
/// superuser. Every other role gives its password, which the server keeps only as a verifier. Written before each
/// start, so that older data follow too.
constexpr std::string_view kAuthentication =
    "# Written before each start of the server.\n"
    "local all tarv trust\n"
    "local all postgres peer map=upkeep\n"
    "local all all scram-sha-256\n";

/// Beside the data: the roles in them are as the environment relies on. Data that an earlier release made lack it.
constexpr std::string_view kRolesSettled = "/tarv_roles";
constexpr std::string_view kRolesSettledText =
    "The environment's account tarv owns what it makes, and is no superuser; the superuser is postgres.\n";

/// The accounts that log in as the superuser: the one that starts the server, which makes and converts it, and the
/// owner of the environment's directory and the server's own account, unless that is the account that serves
/// everybody who has none. A name that the file could not hold as one word is left out.
std::string upkeep_accounts(const std::string& directory) {
    std::vector<std::string> names;
    const auto add = [&](const std::optional<platform::Account>& account, bool shared_allowed) {
        if (!account || account->name.empty() || (!shared_allowed && account->name == "nobody")) return;
        if (account->name.find_first_of(" \t\r\n\"#,") != std::string::npos) return;
        if (std::find(names.begin(), names.end(), account->name) == names.end()) names.push_back(account->name);
    };
    add(platform::current_account(), true);
    if (const auto environment = platform::file_status(std::filesystem::path(directory).parent_path().string()))
        add(platform::find_account(environment->owner), false);
    add(server_account(), false);
    std::string text = "# Written before each start of the server.\n";
    for (const std::string& name : names) text += formatted("upkeep \"%s\" %s\n", name.c_str(), kSuperuserRole);
    return text;
}

platform::Status write_server_file(const std::string& path, std::string_view text) {
    if (platform::Status written = platform::replace_file(path, text, 0600); !written) return written;
    if (const auto account = server_account()) return platform::set_owner(path, account->user_id);
    return {};
}

platform::Status write_authentication(const std::string& directory, const std::string& data) {
    if (platform::Status written = write_server_file(data + "/pg_ident.conf", upkeep_accounts(directory)); !written)
        return written;
    return write_server_file(data + "/pg_hba.conf", kAuthentication);
}

/// `sockets` is the directory of the server's socket, which decides who can reach it.
platform::Result<platform::ChildProcess> start_server(const std::string& directory, const std::string& data,
                                                      const std::string& sockets, int lock) {
    if (platform::Status written = write_authentication(directory, data); !written) return written.error();
    // A server that was killed leaves these, and its process id may have found another owner.
    (void)platform::remove_file(data + "/postmaster.pid");
    (void)platform::remove_file(sockets + "/.s.PGSQL.5432.lock");

    // A directory that cannot be opened fails with its own error, rather than with the start's at its descriptor.
    auto opened_data = platform::open_directory(data);
    if (!opened_data) return opened_data.error();
    auto opened_sockets = platform::open_directory(sockets);
    if (!opened_sockets) return opened_sockets.error();
    const std::string version = platform::read_file(data + "/PG_VERSION").value_or("");
    return start_logged(directory, {.program = server_program("postgres", trim(version)),
                                    .arguments = {"-D", path_through(*opened_data), "-k", path_through(*opened_sockets),
                                                  "-h", "", "-p", "5432"},
                                    .inherited = {lock, opened_data->number(), opened_sockets->number()}});
}

/// The record may be stale, so our server is the process that works in our data. Its working folder is compared as
/// a file: the server was given the folder as a descriptor, and the name that the system shows for it can be that.
bool works_in(int32_t process, const platform::FileStatus& data) {
    if (process <= 0) return false;
    const auto folder = platform::file_status(formatted("/proc/%d/cwd", process));
    return folder && folder->is_same_file(data);
}

}  // namespace

Cluster::Cluster() {
    const char* root = platform::get_variable("QRV");
    if (root && *root) directory_ = std::string(root) + "/db";
}

std::string Cluster::address() {
    if (!sockets_) sockets_ = opened(platform::open_directory(directory_ + "/socket"));
    return formatted("host=%s port=5432 dbname=postgres user=%s", path_through(sockets_).c_str(), kRole);
}

Failure Cluster::failure(const std::string& what) const {
    return {kCannotConnect, formatted("%s; see %s/server.log", what.c_str(), directory_.c_str())};
}

Outcome Cluster::make_directories() {
    if (directory_.empty()) return Failure{kCannotConnect, "QRV is not set, so there is no place for the database"};
    if (platform::file_exists(directory_ + "/lock")) return std::nullopt;
    platform::Status made = platform::make_directories(directory_);
    if (made) made = make_server_directory(directory_ + "/socket", kGroupMayEnter);
    if (made) return std::nullopt;
    return Failure{kCannotConnect, formatted("cannot make %s: %s", directory_.c_str(), made.error().text().c_str())};
}

/// The data get their name only when they are complete.
Outcome Cluster::create_data(int lock) {
    const std::string unfinished = directory_ + "/data.new";
    std::error_code ignored;
    std::filesystem::remove_all(unfinished, ignored);
    if (const auto made = make_server_directory(unfinished, kPrivate); !made) return failure(made.error().text());

    const auto data = platform::open_directory(unfinished);
    if (!data) return failure(formatted("cannot open %s: %s", unfinished.c_str(), data.error().text().c_str()));
    auto initdb = start_logged(
        directory_, {.program = server_program("initdb", ""),
                     .arguments = {"-D", path_through(*data), "-U", kSuperuserRole, "--auth-local=trust",
                                   "--auth-host=reject", "--encoding=UTF8", "--locale=C", "--no-instructions"},
                     .inherited = {lock, data->number()}});
    if (!initdb) return failure("cannot run initdb (is PostgreSQL installed?): " + initdb.error().text());
    if (!initdb->wait().succeeded()) return failure("initdb failed");
    if (Outcome failed = settle_roles(unfinished, lock)) return failed;

    const auto parent = platform::open_directory(directory_);
    const bool named =
        parent && platform::rename_file(unfinished, directory_ + "/data") && platform::sync_file(parent->number());
    return named ? Outcome() : failure("cannot put the new database in its place");
}

/// The server runs for this alone, on a socket of its own, so that nobody else connects before the roles are as the
/// environment relies on.
Outcome Cluster::settle_roles(const std::string& data, int lock) {
    if (platform::file_exists(data + std::string(kRolesSettled))) return std::nullopt;
    const std::string sockets = directory_ + "/upkeep";
    if (const auto made = make_server_directory(sockets, kPrivate); !made) return failure(made.error().text());
    const auto reach = opened(platform::open_directory(sockets));
    if (!reach) return failure("cannot open " + sockets);
    auto server = start_server(directory_, data, sockets, lock);
    if (!server) return failure("cannot run postgres: " + server.error().text());

    const std::string address = formatted("host=%s port=5432 dbname=postgres", path_through(reach).c_str());
    Outcome settled = failure("the database server does not answer");
    for (const auto deadline = platform::monotonic_time() + kPatience; platform::monotonic_time() < deadline;) {
        if (PQping((address + " user=" + kSuperuserRole).c_str()) == PQPING_OK) {
            settled = settle_owner_role(address);
            if (settled) settled = failure(settled->message);
            break;
        }
        if (server->wait_for(0ms)) {
            settled = failure("the database server did not start");
            break;
        }
        platform::sleep_for(kPollInterval);
    }
    server->terminate();
    if (!server->wait_for(kPatience)) server->kill();
    server->wait();
    if (settled) return settled;
    const std::string mark = data + std::string(kRolesSettled);
    const platform::Status written = write_server_file(mark, kRolesSettledText);
    return written ? Outcome() : failure(written.error().text());
}

Outcome Cluster::start() {
    if (Outcome failed = make_directories()) return failed;
    std::optional<platform::ChildProcess> server;
    for (const auto deadline = platform::monotonic_time() + kPatience; platform::monotonic_time() < deadline;) {
        if (PQping(address().c_str()) == PQPING_OK) return std::nullopt;
        if (!sockets_) return failure("no right to reach the database's socket");

        if (const auto ended = server ? server->wait_for(0ms) : std::nullopt; ended && ended->signal == 0) {
            return failure("the database server did not start");
        }
        if (const Descriptor lock = try_lock(directory_)) {
            if (Outcome failed = platform::file_exists(directory_ + "/data") ? Outcome() : create_data(lock.number()))
                return failed;
            if (Outcome failed = settle_roles(directory_ + "/data", lock.number())) return failed;
            auto started = start_server(directory_, directory_ + "/data", directory_ + "/socket", lock.number());
            if (!started) return failure("cannot run postgres: " + started.error().text());
            server = std::move(*started);
        }
        platform::sleep_for(kPollInterval);
    }
    return failure("the database server does not answer");
}

Outcome Cluster::stop() {
    if (directory_.empty() || !platform::file_exists(directory_ + "/lock")) return std::nullopt;
    const std::string data = directory_ + "/data";
    const auto folder = platform::file_status(data);
    for (const auto deadline = platform::monotonic_time() + kPatience; platform::monotonic_time() < deadline;) {
        if (try_lock(directory_)) return std::nullopt;
        const std::string record = platform::read_file(data + "/postmaster.pid").value_or("");
        const int32_t server = parse_integer<int32_t>(record.substr(0, record.find('\n'))).value_or(0);
        if (folder && works_in(server, *folder)) platform::interrupt_process(server);
        platform::sleep_for(kPollInterval);
    }
    return failure("the database server does not stop");
}

}  // namespace tarv::postgres
