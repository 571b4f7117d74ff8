// valmord in a network of its own, as host A, with the accounts of a PAM test module; the login protocol's client is
// this process.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ipc/login_client.h"
#include "ipc/login_request.h"
#include "ipc/server_start.h"
#include "platform/local_socket.h"
#include "platform/registry.h"
#include "platform/tcp_socket.h"
#include "support/login_daemon.h"
#include "support/network.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

// Drives the login protocol of a running daemon from the client's side and checks both the reply
// and what was started for the account. Requests go out through the client functions, through the
// send functions on a plain connection, or as raw bytes from request and exchange, which can hold
// values that are out of range. A granted start yields a socket, over which boot sends the vector
// that makes the boot program run the script installed by serve_with. The scripts report through
// files in the account's home or in their answer. SetUp starts a daemon for each test, and a test
// that needs other accounts or settings replaces the world first.
constexpr uint32_t kHostA = 0x7f000002;
constexpr int kPort = 7150;

/// The processors line of a /proc status.
std::string processors(const std::string& status) {
    const size_t start = status.find("Cpus_allowed_list:");
    // Gives the line without its line end, or an empty string when there is none. If no line end
    // follows, the count is larger than the rest and substr cuts it to what is there.
    return start == std::string::npos ? std::string() : status.substr(start, status.find('\n', start) - start);
}

// The status begins at -1, which no expected reply carries, so an unread reply does not look like
// the 0 of success.
struct Reply {
    int16_t status = -1;
    std::string text;
    bool closed = false;  // the daemon closed without a reply
};

class LoginProtocol : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(isolate_network());
        environment.emplace();
        world.emplace(*environment);
        // With rexec off the daemon listens at the configured port. A failed assertion here keeps
        // the test's body from running.
        ASSERT_TRUE(world->start_daemon({.rexec = false, .port = kPort}, "A", kPort)) << world->daemon_output();
    }

    platform::Descriptor connect() {
        // EXPECT_TRUE records a failure but does not return, so an empty descriptor is handed back
        // and the caller's send then fails too.
        platform::Result<platform::Descriptor> socket = platform::connect_tcp({kHostA, kPort});
        EXPECT_TRUE(socket);
        return socket ? std::move(*socket) : platform::Descriptor();
    }

    /// Sends raw bytes and reads one reply block.
    Reply exchange(std::string_view bytes) {
        // Each exchange has a connection of its own, which stays open until the reply is read and
        // is closed on return.
        platform::Descriptor socket = connect();
        EXPECT_TRUE(platform::send_all(socket.number(), bytes));
        return read_reply(socket.number());
    }

    static Reply read_reply(int socket) {
        bl_connection connection;
        connection.socket = socket;
        Reply reply;
        int16_t version = 0;
        // The version comes first and is handed on to the reading of the rest. A failure at either
        // step counts as closed, so a reply cut short is reported in the same way as none.
        if (bl_recv_short(connection, version) != 0 ||
            bl_recv_reply(connection, reply.status, reply.text, 4096, version) != 0) {
            reply.closed = true;
        }
        return reply;
    }

    /// A version-1 request as the client writes it, but for the named fields.
    static std::string request(int16_t version, int16_t method, std::string_view user, std::string_view password,
                               int16_t action, std::string_view command) {
        // The length of 10 takes in the NUL after the nine letters, which ends the protocol's name
        // on the wire.
        std::string bytes("TarVLogin", 10);
        const auto put_short = [&](int value) {
            // The high byte goes first: a length of 300, which is 0x012c, is sent as 01 2c.
            bytes.push_back(static_cast<char>(value >> 8));
            bytes.push_back(static_cast<char>(value));
        };
        // Encrypted before anything is written, because the length below counts the encrypted
        // texts and not the plain ones.
        const std::string secret_user = *bl_encrypt_default(user), secret_password = *bl_encrypt_default(password);
        put_short(version);
        // The length covers what follows it. The 3 are the NULs after user, password and command;
        // the 8 are two bytes of method, two of action and the four of "6.2" with its NUL. A
        // command of 13 characters thus adds 13 + 3 + 8 = 24 to the two encrypted texts.
        put_short(static_cast<int>(secret_user.size() + secret_password.size() + command.size() + 3 + 8));
        put_short(method);
        bytes += secret_user + '\0' + secret_password + '\0';
        put_short(action);
        bytes += std::string(command) + '\0' + "6.2" + '\0';
        return bytes;
    }

    /// Makes `script` the server that the boot program starts.
    void serve_with(const std::string& script) const {
        environment->write("server", script);
        ::chmod(environment->path("server").c_str(), 0750);
        // The name "rec" ties this line to the vector that boot sends, whose entry of that name
        // selects this script.
        environment->write("lib/ipc_info", "rec s " + environment->path("server") + "\n");
        ::chmod(environment->path("lib").c_str(), 0750);
    }

    /// Sends the boot program of a started logon its vector, and reads its answers and the server's, up to "server
    /// oke".
    std::string boot(int socket) const {
        // The vector, backwards.
        const std::vector<std::string> entries = {"rec",  "4711",   "545", environment->root(),
                                                  "tarv", "remote", "0",   "0"};
        // The count goes first and the entries follow from last to first, each ended by a NUL:
        // "8", "0", "0", "remote" and so on down to "rec".
        std::string vector = std::to_string(entries.size()) + '\0';
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) vector += *entry + '\0';
        EXPECT_TRUE(platform::send_all(socket, vector));
        std::string answers;
        char buffer[256];
        // The search covers all that has come so far, since the marker can be split between two
        // receives. If the peer closes early, the partial answers are returned for the test to
        // compare.
        while (answers.find("server oke") == std::string::npos) {
            const platform::Result<size_t> count = platform::receive_some(socket, buffer);
            if (!count || *count == 0) break;
            answers.append(buffer, *count);
        }
        return answers;
    }

    std::string command(std::string_view tail = "") const {
        return environment->root() + "/bin/strovi" + std::string(tail);
    }

    // Must outlive the world built from it, so it stands first: members are destroyed in reverse
    // order.
    std::optional<Environment> environment;
    std::optional<LoginWorld> world;
};

TEST_F(LoginProtocol, VerifiesTheAccountsPasswordAndRefusesAWrongOne) {
    struct Case {
        const char* password;
        int result;
        int16_t status;
        const char* message;
    };
    for (const Case& c : {Case{"secret", 0, 0, ""}, Case{"wrong", -1, 3, "Authorization failure"}}) {
        int16_t status = -1;
        std::string message;
        const int result =
            tarvlogin_v1(LoginWorld::kHostA, kPort, "remote", c.password, kLoginVerify, "", status, message, 256);
        EXPECT_EQ(result, c.result) << c.password << world->daemon_output();
        // For the right password the result and the empty message are enough; the status is
        // compared for the refusal alone.
        if (c.result != 0) {
            EXPECT_EQ(status, c.status);
        }
        EXPECT_EQ(message, c.message);
    }
    // The reply on the wire: {1, 3, 0, ""} and {1, 24, 3, "Authorization failure"}.
    platform::Descriptor socket = connect();
    bl_connection connection;
    connection.socket = socket.number();
    ASSERT_EQ(bl_send_login_request(connection, "remote", "wrong", kLoginVerify, ""), 0);
    // Exactly the block expected: two bytes each of version, length and status, then 21 characters
    // and their NUL, 28 in all. The length field counts the last 24 of them.
    char bytes[28] = {};
    size_t have = 0;
    // TCP may deliver the block in pieces, so reading goes on until all 28 bytes are there. An
    // early close leaves a shorter string, which fails the comparison.
    while (have < sizeof bytes) {
        const platform::Result<size_t> count =
            platform::receive_some(socket.number(), {bytes + have, sizeof bytes - have});
        if (!count || *count == 0) break;
        have += *count;
    }
    EXPECT_EQ(std::string(bytes, have), login_reply_block(3, "Authorization failure"));
    // Pins the header byte by byte, apart from the helper that builds the expected block. The
    // explicit length is needed because the literal begins with a NUL.
    EXPECT_EQ(std::string(bytes, 6), std::string("\0\1\0\x18\0\3", 6));
}

TEST_F(LoginProtocol, ARefusalSetsItsErrorClassAndOnlyASignOnsIsTheLastMessage) {
    struct Case {
        int action;
        std::string what;  // the password, or the command of a start
        int16_t status;
        IpcErrorClass error_class;
        std::string last_message;
    };
    const std::string sso_refusal = "SSO Authorization failure. Failed to load SSO configuration";
    const Case cases[] = {
        {kLoginVerify, "wrong", 3, IpcErrorClass::remote_start, ""},
        {kLoginStart, "/bin/sh -c id", 6, IpcErrorClass::unknown_host, ""},
        {kLoginSsoCheck, "ticket", 3, IpcErrorClass::remote_start, sso_refusal},
    };
    for (const Case& c : cases) {
        // Both the error class and the last message outlast a call. They are set to known values
        // before each case, so that neither can be left from the case before; an expected empty
        // message shows that the call cleared "before".
        ipc_set_error_class(IpcErrorClass::none);
        bl_set_last_message("before");
        int16_t status = -1;
        std::string message;
        // The sign-on passes its ticket in the password's place with no user. A start sends the
        // right password, so its refusal with 6 comes from the command and not from the logon.
        const int result =
            c.action == kLoginSsoCheck
                ? tarvlogin(LoginWorld::kHostA, kPort, "", c.what, c.action, environment->root(), status, message, 256)
                : tarvlogin_v1(LoginWorld::kHostA, kPort, "remote", c.action == kLoginVerify ? c.what : "secret",
                               c.action, c.action == kLoginStart ? c.what : "", status, message, 256);
        EXPECT_EQ(result, -1) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(ipc_get_error_class(), c.error_class) << c.what;
        EXPECT_EQ(bl_last_message(), c.last_message) << c.what;
    }
    // The ticket check hands the refusal over as its message, the user left alone.
    std::string user = "before", message;
    EXPECT_EQ(tarvlogin_check_sso_ticket(LoginWorld::kHostA, std::to_string(kPort), environment->root(), "ticket", user,
                                         256, message, 20),
              -1);
    EXPECT_EQ(user, "before");
    // A room of 20 holds 19 characters and the closing NUL, which leaves "SSO Authorization f".
    EXPECT_EQ(message, sso_refusal.substr(0, 19));
}

TEST_F(LoginProtocol, StartsTheBootProgramAsTheAccountOnlyAfterTheReply) {
    // The script's third argument is the number of the descriptor on which it answers. It writes
    // its files before that answer, so they are complete once boot has seen "server oke".
    serve_with(
        "#!/bin/sh\nid -u > \"$HOME/uid\"\nid -G > \"$HOME/groups\"\npwd > \"$HOME/where\"\n"
        "grep Cpus_allowed_list /proc/self/status > \"$HOME/processors\"\nprintf 'server oke\\0' >&\"$3\"\n");
    // Until then the daemon keeps to one processor.
    EXPECT_THAT(processors(read_file("/proc/" + std::to_string(world->daemon_id()) + "/status")),
                testing::MatchesRegex("Cpus_allowed_list:[[:space:]]+[0-9]+"));

    int16_t status = -1;
    std::string message;
    // A granted start returns the connected socket instead of 0, hence the test for at least 0
    // below.
    const int socket = tarvlogin(LoginWorld::kHostA, kPort, "remote", "secret", kLoginStart, environment->root(),
                                 status, message, 256);
    ASSERT_GE(socket, 0) << message << world->daemon_output();
    // Takes over the bare socket number, so that it is closed however the test ends.
    platform::Descriptor held(socket);
    const std::string answers = boot(socket);
    // Two programs answer on the one socket: first the boot program, then the server that it
    // starts.
    EXPECT_THAT(answers, HasSubstr("strovi oke"));
    EXPECT_THAT(answers, HasSubstr("server oke"));
    const TestAccount& account = world->accounts().front();
    EXPECT_EQ(read_file(world->home(account) + "/uid"), std::to_string(account.user_id) + "\n");
    EXPECT_THAT(read_file(world->home(account) + "/groups"), HasSubstr("4700"));
    EXPECT_EQ(read_file(world->home(account) + "/where"), world->home(account) + "\n");
    // What the daemon starts has all the processors.
    EXPECT_EQ(processors(read_file(world->home(account) + "/processors")), processors(read_file("/proc/self/status")));
}

TEST_F(LoginProtocol, TheBootProgramStartsInTheAccountsFolderOfHomedirEvenAnEmptyOne) {
    // Under an empty HOMEDIR the first candidate is /ACCOUNT: /tmp for an account named tmp, nothing for remote.
    world.reset();
    // The default account stays first and "tmp" comes second; the references taken below rely on
    // that order.
    world.emplace(*environment, std::vector<TestAccount>{{}, {.name = "tmp", .user_id = 4712}});
    // The test module's session sets a HOMEDIR of its own, /home/ACCOUNT, which the registry's replaces, even when it
    // is empty; without one in the registry the session's reaches the boot program.
    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = kPort}, "A", kPort)) << world->daemon_output();
    // The semicolon marks where the report ends. As grep ignores case, two variables such as
    // HomeDir and HOMEDIR would both be printed and fail the comparison, so the check also proves
    // that there is one.
    serve_with(
        "#!/bin/sh\nprintf 'in %s home %s %s;server oke\\0' \"$(pwd)\" \"$HOME\" \"$(env | grep -i ^homedir=)\" "
        ">&\"$3\"\n");
    const std::string homes = environment->path("homes");
    // Only remote gets a folder here. None is made for tmp, whose case shows the way back to the
    // account's own home.
    std::filesystem::create_directories(homes + "/remote");
    ::chmod(homes.c_str(), 0755);
    ::chmod((homes + "/remote").c_str(), 0755);

    // Sets or removes the registry's value, starts as the account and returns the script's report.
    // A refused start returns its message and a missing report the raw answers, so that a failed
    // comparison shows the cause.
    const auto started_in = [&](const TestAccount& account, const std::optional<std::string>& homedir) {
        (void)platform::update_registry(platform::Hive::kMachine, [&](platform::RegistryTree& tree) {
            const std::string key = std::string("SOFTWARE\\Tarv\\") + LoginWorld::kEnvironmentName + "\\Environment";
            // An empty string is stored as a value, while nullopt removes the value: the two lead
            // to different variables in the cases below.
            if (homedir) {
                tree.set(key, "HomeDir", *homedir);
            } else {
                tree.remove_value(key, "HomeDir");
            }
            return platform::Status();
        });
        int16_t status = -1;
        std::string message;
        const int socket = tarvlogin(LoginWorld::kHostA, kPort, account.name, account.password, kLoginStart,
                                     environment->root(), status, message, 256);
        EXPECT_GE(socket, 0) << message << world->daemon_output();
        if (socket < 0) return message;
        platform::Descriptor held(socket);
        const std::string answers = boot(socket);
        const size_t start = answers.find("in ");
        // Cuts from "in " up to the semicolon, for instance "in /tmp home /tmp HomeDir=".
        return start == std::string::npos ? answers : answers.substr(start, answers.find(';', start) - start);
    };
    const TestAccount& remote = world->accounts()[0];
    const TestAccount& tmp = world->accounts()[1];
    struct Case {
        const TestAccount& account;
        std::optional<std::string> homedir;
        std::string directory;
        std::string seen;  // the boot program's one variable of that name, in any case
    };
    const Case cases[] = {
        {remote, homes, homes + "/remote", "HomeDir=" + homes},
        {tmp, homes, world->home(tmp), "HomeDir=" + homes},
        {tmp, "", "/tmp", "HomeDir="},
        {remote, "", world->home(remote), "HomeDir="},
        {remote, std::nullopt, world->home(remote), "HOMEDIR=/home/remote"},
    };
    for (const Case& c : cases) {
        // The directory is expected twice, as the working directory and as HOME, so the two must
        // agree.
        EXPECT_EQ(started_in(c.account, c.homedir), "in " + c.directory + " home " + c.directory + " " + c.seen)
            << c.account.name << " under HOMEDIR '" << c.homedir.value_or("(none)") << "'";
    }
}

TEST_F(LoginProtocol, RefusesCommandsThatAreNotTheBootProgramAndClientArguments) {
    struct Case {
        std::string command;
        int16_t status;
        std::string text;
    };
    const std::string unpublished = environment->path("other");
    // Status 6 means that the command is not the boot program or has arguments that are refused;
    // status 7 means that the environment in front of /bin/strovi cannot be resolved. The logon
    // itself is valid in each row.
    const Case cases[] = {
        {"/bin/sh -c id", 6, "Cannot start illegal command"},
        {command(" -s -a admin"), 6, "Cannot start illegal command '" + command(" -s -a admin") + "'"},
        {command(" -x"), 6, "Cannot start illegal command '" + command(" -x") + "'"},
        {"strovi", 7, "Invalid environment in command"},
        {unpublished + "/bin/strovi", 7,
         "Specified environment '" + unpublished + "' is invalid or not correctly published in the registry"},
        {"nosuchenv/bin/strovi", 7, "Specified environment name 'nosuchenv' is invalid"},
    };
    for (const Case& c : cases) {
        const Reply reply = exchange(request(1, 3, "remote", "secret", kLoginStart, c.command));
        EXPECT_EQ(reply.status, c.status) << c.command;
        EXPECT_EQ(reply.text, c.text) << c.command;
    }
    // By the environment's name the registry gives its directory.
    const Reply by_name = exchange(
        request(1, 3, "remote", "secret", kLoginStart, std::string(LoginWorld::kEnvironmentName) + "/bin/strovi -d"));
    // The argument -d passes here, unlike -x and -s above, so arguments as such are not refused.
    EXPECT_EQ(by_name.status, 0) << by_name.text;
}

// A value whose text outgrows the room of the environment's values fails the block, and nothing is started.
TEST_F(LoginProtocol, AnEnvironmentWhoseBlockCannotBeBuiltStartsNothing) {
    world.reset();
    world.emplace(*environment);
    // Started anew with the debug log on, because the refusal is looked for in the trace as well
    // as in the reply.
    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = kPort, .debug = true}, "A", kPort))
        << world->daemon_output();
    // The file "started" would be the trace of a server that ran; its absence is checked at the
    // end.
    serve_with("#!/bin/sh\ntouch \"$HOME/started\"\nprintf 'server oke\\0' >&\"$3\"\n");
    (void)platform::update_registry(platform::Hive::kMachine, [&](platform::RegistryTree& tree) {
        const std::string key = std::string("SOFTWARE\\Tarv\\") + LoginWorld::kEnvironmentName + "\\Environment";
        tree.set(key, "PART", std::string(600, 'p'));
        std::string whole;
        // Twenty references of six characters make a stored value of 120. Expanded, each becomes
        // 600 characters, 12000 in all, so it is the expansion that outgrows the room.
        for (int copy = 0; copy < 20; ++copy) whole += "%PART%";
        tree.set(key, "WHOLE", whole);
        return platform::Status();
    });
    const std::string text = "Failed to create QRV environment block for qrv " + environment->root() + " (" +
                             LoginWorld::kEnvironmentName + ")";
    const Reply reply = exchange(request(1, 3, "remote", "secret", kLoginStart, command()));
    EXPECT_EQ(reply.status, 7);
    EXPECT_EQ(reply.text, text);
    EXPECT_THAT(world->debug_log(), HasSubstr(text + "\n"));
    EXPECT_FALSE(std::filesystem::exists(world->home(world->accounts().front()) + "/started"));
}

TEST_F(LoginProtocol, AnswersBadRequestsWithACommunicationFailure) {
    const std::string long_user(300, 'u');
    struct Case {
        const char* what;
        std::string bytes;
        int16_t status;
        std::string text;
    };
    // The first four fail while the request is read and share one answer. Action 5 is well formed
    // and is refused by its number with 6. Action 2 gets as far as the sign-on, which finds no
    // configuration because version 1 names no environment.
    const Case cases[] = {
        {"version 3", request(3, 3, "remote", "secret", 0, ""), 7, "Communication failure"},
        {"method 2", request(1, 2, "remote", "secret", 0, ""), 7, "Communication failure"},
        {"user of 300 bytes", request(1, 3, long_user, "secret", 0, ""), 7, "Communication failure"},
        {"command of 300 bytes", request(1, 3, "remote", "secret", 1, command(std::string(300, ' '))), 7,
         "Communication failure"},
        {"action 5", request(1, 3, "remote", "secret", 5, ""), 6, "Illegal action code"},
        {"action 2 of version 1", request(1, 3, "", "ticket", 2, ""), 3,
         "SSO Authorization failure. Failed to load SSO configuration"},
    };
    for (const Case& c : cases) {
        const Reply reply = exchange(c.bytes);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(reply.text, c.text) << c.what;
    }
    // Version 2 carries no command, so a start of it names no boot program.
    platform::Descriptor socket = connect();
    bl_connection connection;
    connection.socket = socket.number();
    ASSERT_EQ(bl_send_login_request_v2(connection, "remote", "secret", kLoginStart, "A", environment->root()), 0);
    const Reply reply = read_reply(socket.number());
    EXPECT_EQ(reply.status, 6);
    EXPECT_EQ(reply.text, "Cannot start illegal command");
}

TEST_F(LoginProtocol, KeepsTheDaemonsPamFolderFromOtherTestsOfTheMachine) {
    // The folder that the PAM wrapper made for the daemon, among those that this test sees.
    std::string folder;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
        const std::string name = entry.path().filename().string();
        // The name narrows the search and the process id decides, as other programs may have
        // folders of that form.
        if (name.starts_with("pam.") && read_file(entry.path().string() + "/pid") == std::to_string(world->daemon_id()))
            folder = entry.path().string();
    }
    // With an empty name the path below would lead to another file, and the inequality would hold
    // without proving anything.
    ASSERT_FALSE(folder.empty()) << world->daemon_output();
    // The guard sees the machine's /tmp, where another test's wrapped program may take that name.
    const std::string machine = "/proc/" + std::to_string(environment->guard()) + "/root";
    // The root link under /proc shows the files as that process sees them, so the same path is
    // read in the guard's view.
    EXPECT_NE(read_file(machine + folder + "/pid"), std::to_string(world->daemon_id()));
    // The environment is still the machine's.
    environment->write("seen", "by both");
    // Written here and read through the guard: the environment's folder is shared.
    EXPECT_EQ(read_file(machine + environment->path("seen")), "by both");
}

TEST_F(LoginProtocol, ChoosesTheProtocolByTheFirstString) {
    // Unknown names, in any other case, get no reply at all.
    for (std::string_view first : {std::string_view("tarvlogin\0", 10), std::string_view("12a\0", 4)}) {
        // The lengths are given so that the NUL is sent too. "tarvlogin" differs from the known
        // name in case alone, and "12a" starts like a number but is not one.
        EXPECT_TRUE(exchange(first).closed) << first;
    }
    // Protocols that are not served are refused in their own form.
    EXPECT_TRUE(exchange(std::string_view("TarvNamedPipes\0", 15)).closed);
    platform::Descriptor socket = connect();
    // Digits alone are taken for the first field of rexec, which has no name of its own to send.
    ASSERT_TRUE(platform::send_all(socket.number(), std::string_view("12345\0", 6)));
    char buffer[128];
    std::string rexec;
    for (platform::Result<size_t> count = platform::receive_some(socket.number(), buffer); count && *count > 0;
         count = platform::receive_some(socket.number(), buffer)) {
        rexec.append(buffer, *count);
    }
    // Rexec's form of a refusal is a byte of 1, the text with its line end, and a NUL. The NUL is
    // added as a string of its own because the literal's text would end before it.
    EXPECT_EQ(rexec, "\1Server: protocol 'Rexec' is not enabled/supported\n" + std::string(1, '\0'));
    EXPECT_TRUE(exchange(std::string_view("ASMRequest\0", 11)).closed);
}

}  // namespace
}  // namespace tarv::test
