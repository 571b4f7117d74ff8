// A PostgreSQL server of its own that checks passwords, for the logons of the stand-in and of the Oracle layer.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/account.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"
#include "support/files.h"

namespace tarv::test {

inline constexpr const char* kPassword = "secret";

inline std::string server_program(const std::string& name) {
    for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql")) {
        const auto path = version.path() / "bin" / name;
        if (std::filesystem::exists(path)) return path;
    }
    return name;
}

/// A PostgreSQL server of its own, which checks passwords, reached through TARV_POSTGRES while it lives. Its data and
/// its socket, whose path has to be short, lie in a directory of its own under /tmp, which the server's account owns.
class PasswordServer {
public:
    PasswordServer() {
        using namespace std::chrono_literals;
        char pattern[] = "/tmp/oci-scram-XXXXXX";
        sockets_ = ::mkdtemp(pattern);
        data_ = sockets_;
        account_ = platform::is_superuser() ? platform::find_account("postgres") : std::nullopt;
        if (account_) {
            EXPECT_TRUE(platform::set_owner(sockets_, account_->user_id)) << sockets_;
        }
        const std::string passwords = sockets_ + "/password";
        write_file(passwords, kPassword);
        if (account_) {
            EXPECT_TRUE(platform::set_owner(passwords, account_->user_id)) << passwords;
        }
        run({.program = server_program("initdb"),
             .arguments = {"-D", data_ + "/data", "-U", "tarv", "--auth-local=scram-sha-256", "--auth-host=reject",
                           "--pwfile=" + passwords, "--encoding=UTF8", "--locale=C", "--no-instructions"}});
        auto started = platform::ChildProcess::start(
            command({.program = server_program("postgres"),
                     .arguments = {"-D", data_ + "/data", "-k", sockets_, "-h", "", "-p", "5432"}}));
        if (started) server_ = std::move(*started);
        const std::string address = "host=" + sockets_ + " port=5432 dbname=postgres";
        for (const auto deadline = platform::monotonic_time() + 60s;
             PQping(address.c_str()) != PQPING_OK && platform::monotonic_time() < deadline;) {
            platform::sleep_for(20ms);
        }
        ::setenv("TARV_POSTGRES", address.c_str(), 1);
    }
    PasswordServer(const PasswordServer&) = delete;
    ~PasswordServer() {
        ::unsetenv("TARV_POSTGRES");
        if (server_) {
            platform::interrupt_process(server_->id());
            server_->wait();
        }
        std::filesystem::remove_all(sockets_);
    }

private:
    platform::Command command(platform::Command command) const {
        command.account = account_;
        command.directory = "/";
        command.input = platform::Command::kNowhere;
        command.output = platform::Command::kNowhere;
        return command;
    }
    void run(platform::Command what) const {
        auto process = platform::ChildProcess::start(command(std::move(what)));
        ASSERT_TRUE(process && process->wait().succeeded());
    }

    std::string data_, sockets_;
    std::optional<platform::Account> account_;
    std::optional<platform::ChildProcess> server_;
};

}  // namespace tarv::test
