// strovi on one end of a socket pair, as a remote start hands it the client's connection; the server that it starts
// is a script that notes its arguments and variables and answers on the inherited socket.
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/file.h"
#include "platform/process.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

struct Boot {
    int status;
    std::string replies;  // what came back on the socket, NULs as '|'
    std::string arguments;
    std::string variables;
};

class Strovi : public testing::Test {
protected:
    Strovi() {
        environment.write("server",
                          "#!/bin/sh\n"
                          "printf '%s\\n' \"$@\" > \"$QRV/arguments\"\n"
                          "echo $PPID > \"$QRV/parent\"\n"
                          "env > \"$QRV/variables\"\n"
                          "printf 'server oke\\0' >&\"$3\"\n");
        ::chmod(environment.path("server").c_str(), 0700);
        environment.write("lib/ipc_info", "rec s " + environment.path("server") + "\nnone s /no/such/program\n");
    }

    /// Sends the vector, backwards as a client does, and collects what follows.
    Boot boot(std::vector<std::string> entries, std::vector<std::string> options = {}, bool debug = false) {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        std::string request = debug ? std::string("debug", 6) : "";
        request += std::to_string(entries.size()) + '\0';
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) request += *entry + '\0';
        EXPECT_EQ(::write(ends[0], request.data(), request.size()), static_cast<ssize_t>(request.size()));
        ::remove(environment.path("arguments").c_str());
        ::remove(environment.path("variables").c_str());
        const platform::Result<platform::ExitStatus> result = platform::run({.program = build_path("bin/strovi"),
                                                                             .arguments = std::move(options),
                                                                             .input = ends[1],
                                                                             .output = ends[1]});
        ::close(ends[1]);
        Boot outcome{result ? result->code : -1, {}, {}, {}};
        // The server answers once it has run; strovi may end before that.
        if (outcome.status == 0)
            eventually([&] {
                return platform::file_exists(environment.path("variables")) &&
                       platform::file_exists(environment.path("arguments"));
            });
        ::shutdown(ends[0], SHUT_WR);
        char buffer[4096];
        for (ssize_t count; (count = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            outcome.replies.append(buffer, count);
        ::close(ends[0]);
        std::replace(outcome.replies.begin(), outcome.replies.end(), '\0', '|');
        if (platform::file_exists(environment.path("arguments"))) outcome.arguments = environment.read("arguments");
        if (platform::file_exists(environment.path("variables"))) outcome.variables = environment.read("variables");
        return outcome;
    }

    static std::vector<std::string> vector_for(const std::string& server, const std::string& set_user = "0",
                                               const std::string& inherit = "0") {
        return {server, "4711", "545", "/far/env", "tarv", "ann", set_user, inherit};
    }

    Environment environment;
};

TEST_F(Strovi, StartsTheServerOnTheSocket) {
    const Boot plain = boot(vector_for("rec"), {}, true);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.replies, "strovi oke|server oke|");
    // Eight entries and no identification: the server gets four words.
    EXPECT_THAT(plain.arguments, testing::MatchesRegex("-1\n545\n[0-9]+\n[0-9]+\n"));
    EXPECT_THAT(plain.variables, HasSubstr("PROCESS_SET_INFO=rec\n"));
    EXPECT_THAT(plain.variables, HasSubstr("STROVI_USER=tarv\n"));
    EXPECT_THAT(plain.variables, HasSubstr("QRV_USER_AS_FOUND_BY_SSO=\n"));
    EXPECT_THAT(plain.variables, HasSubstr("PATH=/far/env/shlib:"));
    EXPECT_THAT(environment.read("log/strovi.log"), HasSubstr("arguments: 8\n_argv[0]: 'rec'\n"));
    struct stat log;
    ASSERT_EQ(::stat(environment.path("log/strovi.log").c_str(), &log), 0);
    EXPECT_EQ(log.st_mode & 0777, 0640u);
    // The server took strovi's place: its parent is the one who started strovi.
    EXPECT_EQ(environment.read("parent"), std::to_string(::getpid()) + "\n");

    std::vector<std::string> named = vector_for("rec", "0", "1");
    named.insert(named.end(), {"tarv[ann]@near:4711/SOCKET<p s>", "two words", "\"quoted"});
    const Boot identified = boot(named);
    EXPECT_EQ(identified.status, 0);
    EXPECT_THAT(identified.arguments, testing::EndsWith("\ntwo words\n\"quoted\n"));
    EXPECT_THAT(identified.variables, HasSubstr("PROCESS_SET_INFO=rec+(tarv[ann]@near:4711/SOCKET<p+s>)\n"));
    EXPECT_THAT(identified.variables, HasSubstr("STROVI_USER=ann\n"));
}

TEST_F(Strovi, TheApplicationUserAndSingleSignOn) {
    const Boot application = boot(vector_for("rec", "0", "1"), {"-a", "bob"});
    EXPECT_THAT(application.variables, HasSubstr("STROVI_USER=\n"));
    EXPECT_THAT(application.variables, HasSubstr("QRV_USER_AS_FOUND_BY_SSO=bob\n"));

    const Boot refused = boot(vector_for("rec", "1"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.replies, "setuid not supported for Windows NT|");
    const Boot single_sign_on = boot(vector_for("rec", "1", "1"), {"-s"});
    EXPECT_EQ(single_sign_on.status, 0);
    EXPECT_THAT(single_sign_on.variables, HasSubstr("STROVI_USER=tarv\n"));
}

TEST_F(Strovi, RefusesWhatItCannotServe) {
    const Boot unknown = boot(vector_for("nosuch"));
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.replies, "Can't get server info for nosuch\n|");
    const Boot missing = boot(vector_for("none"));
    EXPECT_EQ(missing.replies, "remote none path '/no/such/program' not executable|");

    for (const std::string protocol : {"abc", "0x222", "", "545x"}) {
        std::vector<std::string> entries = vector_for("rec");
        entries[2] = protocol;
        const Boot bad = boot(entries);
        EXPECT_EQ(bad.status, 1) << protocol;
        EXPECT_EQ(bad.replies, "strovi: invalid protocol number '" + protocol + "'|");
    }
    std::vector<std::string> padded = vector_for("rec");
    padded[2] = " 545";
    EXPECT_THAT(boot(padded).arguments, testing::StartsWith("-1\n545\n"));

    std::vector<std::string> short_vector = vector_for("rec");
    short_vector.pop_back();
    EXPECT_EQ(boot(short_vector).status, 1);
    EXPECT_EQ(boot(std::vector<std::string>(60, "x")).status, 1);
    std::vector<std::string> long_text = vector_for("rec");
    long_text.push_back(std::string(256, 'y'));
    const Boot cut = boot(long_text);
    EXPECT_EQ(cut.status, 1);
    EXPECT_THAT(cut.replies, Not(HasSubstr("strovi oke")));
}

}  // namespace
}  // namespace tarv::test
