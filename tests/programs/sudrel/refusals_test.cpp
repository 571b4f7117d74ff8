#include <gmock/gmock.h>

#include <filesystem>

#include "programs/sudrel/front_end.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using Refusals = SqlServerInstallation;

/// What the check refuses: the server's answer, the Part's message and the marks, and nothing made.
TEST_F(Refusals, TheCheckRefusesWhatCannotServeTheInstallation) {
    struct Case {
        std::string what, variable, value;
        std::function<void(const FrontEnd&)> change;
        std::string code, message;
        std::vector<std::string> invalid;  // kind:name
    };
    const auto set_group = [](std::string group) {
        return [group](const FrontEnd& front) { front.set("AUTHENTICATION_PARAMETER", "ttmorv.msql.grp", group); };
    };
    const Case kCases[] = {
        {"a wrong administrator's password",
         "",
         "",
         [](const FrontEnd& front) { front.set_password("ttmorv.msql.sa", "wrong"); },
         "5012",
         "Connect to database server (local) failed",
         {"AUTHENTICATION_PARAMETER:ttmorv.msql.sa", "CONNECT_PARAMETER:ttmorv.msql.server"}},
        {"another server",
         "",
         "",
         [](const FrontEnd& front) { front.set("CONNECT_PARAMETER", "ttmorv.msql.server", "elsewhere\\inst"); },
         "5012",
         "Connect to database server elsewhere\\inst failed",
         {"AUTHENTICATION_PARAMETER:ttmorv.msql.sa", "CONNECT_PARAMETER:ttmorv.msql.server"}},
        {"an old version",
         "TARV_MSQL_VERSION",
         "8.0.194",
         nullptr,
         "5013",
         "Wrong or erroneous version of MSQL: MSQL 8.0",
         {}},
        {"a sort order that is not binary",
         "TARV_MSQL_COLLATION",
         "Latin1_General_CI_AS",
         nullptr,
         "5100",
         "Sort order should be binary. Wrong sort order configured: Latin1_General_CI_AS",
         {}},
        {"the group tarv", "", "", set_group("tarv"), "5112", "Tarv database group cannot be 'tarv'", {}},
        {"the group Tarv",
         "",
         "",
         set_group("Tarv"),
         "5112",
         "Uppercase characters are not allowed in Tarv database group name",
         {}},
        {"a group that is no name",
         "",
         "",
         set_group("shop; drop login sa"),
         "5112",
         "Tarv database group must be a SQL Server name",
         {"AUTHENTICATION_PARAMETER:ttmorv.msql.grp"}},
        {"a group of 200 letters",
         "",
         "",
         set_group(std::string(200, 'g')),
         "5112",
         "Tarv database group must be a SQL Server name",
         {"AUTHENTICATION_PARAMETER:ttmorv.msql.grp"}},
    };
    for (const Case& refused : kCases) {
        front.prepare("shopdb", "clerk", "pw");
        if (refused.change) refused.change(front);
        if (!refused.variable.empty()) ::setenv(refused.variable.c_str(), refused.value.c_str(), 1);
        front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_ADD"});
        const ProgramResult result = front.process();
        if (!refused.variable.empty()) ::unsetenv(refused.variable.c_str());
        EXPECT_EQ(result.status, 1) << refused.what << result.output;
        EXPECT_EQ(front.error_code(), refused.code) << refused.what;
        EXPECT_EQ(front.error_message(), refused.message) << refused.what;
        for (const std::string& mark : refused.invalid) {
            const size_t colon = mark.find(':');
            EXPECT_EQ(front.validity(mark.substr(0, colon), mark.substr(colon + 1)), "FALSE") << refused.what << mark;
        }
        EXPECT_EQ(front.value("/RDBMS_INSTALLATION/ACTION/@*"), "") << "the ADD behind it stays queued";
        EXPECT_EQ(front.value("name(/RDBMS_INSTALLATION/ACTION/@*)"), "DBADM_DATABASE_ADD") << refused.what;
        EXPECT_EQ(made(), 0) << refused.what;
    }
}

TEST_F(Refusals, AUnicodeInstallationTakesAnySortOrder) {
    front.prepare("shopdb", "clerk", "pw");
    front.edit({"-u", "/RDBMS_INSTALLATION/@UNICODE_ENABLED", "-v", "TRUE"});
    ::setenv("TARV_MSQL_COLLATION", "Latin1_General_CI_AS", 1);
    front.queue({"DBADM_DATABASE_CHECK"});
    const ProgramResult result = front.process();
    ::unsetenv("TARV_MSQL_COLLATION");
    EXPECT_EQ(result.status, 0) << result.output;
}

TEST_F(Refusals, TheConfigurationCheckIsNotOffered) {
    front.prepare("shopdb", "clerk", "pw");
    front.queue({"DBADM_DATABASE_VALIDATE_CONF"});
    EXPECT_EQ(front.process().status, 1);
    EXPECT_EQ(front.error_code(), "");
}

TEST_F(Refusals, AHostileUserIsRefusedByTheServerAndNothingOfItIsMade) {
    for (const std::string& user :
         std::vector<std::string>{"a]b", "x; DROP LOGIN sa", "two words", std::string(200, 'u'), "n\xc3\xa4me"}) {
        front.prepare("shopdb", user, "pw");
        front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_ADD"});
        const ProgramResult result = front.process();
        EXPECT_EQ(result.status, 1) << user;
        EXPECT_EQ(front.error_code(), "5103") << user;
        EXPECT_THAT(front.value("//ERROR_LOG_RECORD[1]"), HasSubstr("no SQL Server identifier")) << user;
        EXPECT_EQ(
            count("SELECT count(*) FROM pg_roles WHERE rolname NOT IN ('tarv', 'postgres', 'sa', 'msql_sysadmin', "
                  "'shopdb', 'shopdbg') AND rolname !~ '^pg_'"),
            0)
            << user;
    }
}

// The driver logs on with the account files: an ADD that could not write them has not installed anything usable.
TEST_F(Refusals, AnAccountFileThatCannotBeWrittenFailsTheAdd) {
    for (const char* file : {"lib/msql/msql_groups", "lib/msql/msql_users"}) {
        std::filesystem::remove_all(environment.path("lib/msql"));
        std::filesystem::create_directories(environment.path(file));
        front.prepare("shopdb", "clerk", "pw");
        front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_ADD"});
        EXPECT_EQ(front.process().status, 1) << file;
        EXPECT_EQ(front.error_code(), "1300") << file;
        EXPECT_THAT(front.error_message(), HasSubstr(std::string("$QRV/") + file)) << file;
    }
}

TEST_F(Refusals, ADriverFileThatCannotBeWrittenIsNamed) {
    front.prepare("shopdb", "clerk", "pw");
    std::filesystem::create_directories(environment.path("lib/msql/msql_binarycolumns"));
    front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_VALIDATE"});
    EXPECT_EQ(front.process().status, 1);
    EXPECT_EQ(front.error_code(), "1300");
    EXPECT_EQ(front.error_message(), "Could not open or write to file $QRV/lib/msql/msql_binarycolumns");
}

}  // namespace
}  // namespace tarv::test
