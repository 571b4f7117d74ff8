#pragma once

#include <gmock/gmock.h>

#include <filesystem>
#include <string>

#include "env/users/password.h"
#include "platform/file.h"
#include "support/installation/front_end.h"
#include "support/postgres/direct_connection.h"

namespace tarv::test {

constexpr const char* kDba = "system";
constexpr const char* kDbaPassword = "dba's; --secret";

/// The installation front end of venmor, over a database whose DBA is system.
class FrontEnd : public InstallationFrontEnd {
public:
    explicit FrontEnd(const Environment& environment) : InstallationFrontEnd(environment, "venmor") {}

    ProgramResult venmor(std::vector<std::string> arguments) const { return run(std::move(arguments)); }
    ProgramResult process() const { return venmor({"-C", file()}); }

    static std::string in_local(const std::string& path) { return in_set("101", path); }

    /// A new file, filled in for the environment's local instance: the group's account `group`, the user `user` with
    /// `password`.
    void prepare(const std::string& home, const std::string& group, const std::string& user,
                 const std::string& password) const {
        ASSERT_EQ(venmor({"-x", file()}).status, 0);
        choose("101");
        set("CONNECT_PARAMETER", "ttmorv.ora.ora_home", home, "101");
        set("CONNECT_PARAMETER", "ttmorv.ora.ora_sid", "oracle", "101");
        set_password("ttmorv.ora.aut_dba", kDbaPassword, "101");
        set("AUTHENTICATION_PARAMETER", "ttmorv.ora.aut_group", group, "101");
        set_password("ttmorv.ora.aut_group", "owner's", "101");
        set("AUTHENTICATION_PARAMETER", "ttmorv.ora.aut_user", user, "101");
        set_password("ttmorv.ora.aut_user", password, "101");
    }
    void set_config(const std::string& name, const std::string& value) const {
        set("CONFIGURATION_PARAMETER", name, value, "101");
    }

    std::string error_code() const { return value("//DB_ERROR/@ERROR_CODE"); }
    std::string error_message() const { return value("//DB_ERROR/@ERROR_MESSAGE"); }
    std::string validity(const std::string& kind, const std::string& name) const {
        return value(in_local(kind + "[@NAME='" + name + "']/@VALID"));
    }
};

/// An environment whose Oracle has its DBA, and logs every statement that it runs.
struct OracleInstallation : testing::Test {
    void SetUp() override {
        superuser().make_account(kDba, kDbaPassword, "SUPERUSER");
        superuser().execute("ALTER SYSTEM SET log_statement = 'all'");
        superuser().execute("SELECT pg_reload_conf()");
        std::filesystem::create_directories(home);
    }

    /// In the database of the instance, once it is there.
    int64_t count(const std::string& query) const { return DirectConnection("oracle").number(query); }

    Environment environment;
    DirectConnection direct;
    FrontEnd front{environment};
    std::string home = environment.path("oracle");
};

}  // namespace tarv::test
