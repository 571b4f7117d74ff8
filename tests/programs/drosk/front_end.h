#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "env/users/password.h"
#include "platform/file.h"
#include "support/environment.h"
#include "support/programs.h"

namespace tarv::test {

/// The installation front end: it edits the file with xmlstarlet, as the installer's answers come.
class FrontEnd {
public:
    explicit FrontEnd(const Environment& environment)
        : environment_(environment), file_(environment.path("dbadm.xml")) {}

    ProgramResult drosk(std::vector<std::string> arguments) const { return environment_.run("drosk", arguments); }
    const std::string& file() const { return file_; }
    std::string text() const { return platform::read_file(file_).value_or(""); }

    /// xmlstarlet ed's operations, applied in place.
    void edit(std::vector<std::string> operations) const {
        operations.insert(operations.begin(), {"ed", "-L"});
        operations.push_back(file_);
        const ProgramResult result = run_program({.program = "xmlstarlet", .arguments = operations});
        ASSERT_EQ(result.status, 0) << result.errors;
    }
    std::string value(const std::string& path) const {
        return run_program({.program = "xmlstarlet", .arguments = {"sel", "-t", "-v", path, file_}}).output;
    }

    static std::string in_local(const std::string& path) { return "//OPTION_SET[@ID='10']/" + path; }
    void set(const std::string& kind, const std::string& name, const std::string& value) const {
        edit({"-u", in_local(kind + "[@NAME='" + name + "']/@VALUE"), "-v", value});
    }
    void set_password(const std::string& name, const std::string& password) const {
        edit({"-u", in_local("AUTHENTICATION_PARAMETER[@NAME='" + name + "']/@PASSWORD"), "-v",
              user_pwd_encrypt(password, kCryptS2).text});
    }
    void add_file(const std::string& name, const std::string& path, int size) const {
        edit({"-s", in_local("STORAGE_PARAMETER[@NAME='" + name + "']"),
              "-t", "elem",
              "-n", "FILEINFO",
              "-v", "",
              "-i", "$prev",
              "-t", "attr",
              "-n", "VALID",
              "-v", "TRUE",
              "-i", "$prev/..",
              "-t", "attr",
              "-n", "VALUE",
              "-v", path});
        edit({"-s", in_local("STORAGE_PARAMETER[@NAME='" + name + "']/FILEINFO[last()]"), "-t", "attr", "-n", "SIZE",
              "-v", std::to_string(size)});
    }
    void queue(std::initializer_list<std::string> actions) const {
        for (const std::string& action : actions)
            edit({"-s", "/RDBMS_INSTALLATION/ACTION", "-t", "attr", "-n", action, "-v", ""});
    }

    /// A new file, filled in for the local instance: database `group`, run as `user` with `password`.
    void prepare(const std::string& group, const std::string& user, const std::string& password) const {
        ASSERT_EQ(drosk({"-x", file_}).status, 0);
        edit({"-u", "/RDBMS_INSTALLATION/@QRV", "-v", environment_.path(""), "-u", "//OPTION_SET[@ID='10']/@CURRENT",
              "-v", "TRUE"});
        set("CONNECT_PARAMETER", "ttmorv.db2.grp", group);
        set("CONNECT_PARAMETER", "ttmorv.db2.db2insta", "db2inst1");
        set("AUTHENTICATION_PARAMETER", "ttmorv.db2.cur_user", user);
        set_password("ttmorv.db2.cur_user", password);
        set_password("ttmorv.db2.grp_user", "owner's");
    }

private:
    const Environment& environment_;
    std::string file_;
};

}  // namespace tarv::test
