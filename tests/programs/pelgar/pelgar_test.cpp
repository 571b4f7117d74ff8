#include <filesystem>
#include <new>

#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/handles.h"
#include "db/client/log_off.h"
#include "db/client/logon.h"
#include "db/client/row_commands.h"
#include "db/client/table_commands.h"
#include "db/client/transaction_commands.h"
#include "db/client/transactions.h"
#include "db/dictionary/fixture.h"
#include "memory/allocator.h"
#include "platform/library.h"
#include "util/strings.h"

namespace tarv {
namespace {

class Driver : public DictionaryFixture, public testing::WithParamInterface<std::string> {
protected:
    ~Driver() override { test::log_off_for_good(); }

    int32_t run(dbc_table_handle& handle, TableCommand command) {
        int32_t argument = 0;
        EXPECT_EQ(c_check_compnr(handle, command, argument), 0) << qdm_errno << environment.logs();
        return argument;
    }
};

TEST_P(Driver, KeepsCommittedRowsInANewEnvironment) {
    environment.write("lib/tabledef6.2", "*:*:" + GetParam() + '\n');
    test::add_reference_counters(environment);
    ASSERT_EQ(qdm_logon("test"), 0) << environment.logs();
    const int32_t transaction = qdm_start_session("main");
    const qpd_table& table = *qpd_get_table("tccom002");
    std::vector<char> row(table.default_row.begin(), table.default_row.end());
    dbc_table_handle& handle = *qdm_open("tccom002", 100, Row(row).first(table.int_len), transaction);
    run(handle, T_CRTBL);
    for (const TransactionCommand end : {D_COMMIT, D_ABORT, D_COMMIT}) {
        ++table.stored_columns.front()->place(Row(row)).front();
        ASSERT_EQ(c_check_command(handle, DB_INSERT_INTERNAL, 0), 0) << qdm_errno << environment.logs();
        ASSERT_EQ(c_exec_flags(end, transaction), 0) << qdm_errno << environment.logs();
    }
    EXPECT_EQ(run(handle, T_NRROWS), 2);
}

TEST_P(Driver, WritesItsLogsWhenTheyAreSwitchedOn) {
    environment.write("lib/tabledef6.2", "*:*:" + GetParam() + '\n');
    test::add_reference_counters(environment);
    const std::string logs = environment.path("log");
    environment.append("lib/defaults/db_resource",
                       replace_all("dbslog:0400\ndbslog_name:LOG/sql\ndb2prof:0\ndb2prof_name:LOG/profile\n"
                                   "db2stat:0\ndb2stat_name:LOG/statistics\ndb2_trace:1\ndb2_trace_name:LOG/calls\n",
                                   "LOG", logs));
    environment.write("commands", "tccom002 TCRT\ntccom002 RFIRST 0 -EENDFILE\n");
    ASSERT_EQ(environment.run("gorvand").status, 0) << environment.logs();

    for (const auto& log : {std::pair("log/sql", "SQL> CREATE TABLE"),
                            {"log/profile", "multi_fetch"},
                            {"log/statistics", "Logon"},
                            {"log/calls", "SQLDisconnect("}}) {
        EXPECT_TRUE(test::eventually([&] { return environment.read(log.first).find(log.second) != std::string::npos; }))
            << log.first;
    }
    EXPECT_THAT(environment.read("log/statistics"), testing::ContainsRegex("ReadOnly\nCount +[1-9]"))
        << "the driver's logons are counted";
}

TEST_P(Driver, ServesOnWhenItsProfileCannotBeOpened) {
    environment.write("lib/tabledef6.2", "*:*:" + GetParam() + '\n');
    test::add_reference_counters(environment);
    environment.append("lib/defaults/db_resource",
                       "db2prof:0\ndb2prof_name:" + environment.path("none/profile") + '\n');
    environment.write("commands", "tccom002 TCRT\ntccom002 RFIRST 0 -EENDFILE\n");
    ASSERT_EQ(environment.run("gorvand").status, 0) << environment.logs();

    EXPECT_THAT(environment.read("commlog"), testing::Not(testing::HasSubstr("!!!"))) << environment.logs();
    EXPECT_THAT(environment.logs(), testing::HasSubstr("opening '" + environment.path("none/profile") + "'"));
}

INSTANTIATE_TEST_SUITE_P(Servers, Driver, testing::Values("db2", "db2lib", "db2sock"));

TEST(DriverLibrary, SharesTheAllocatorOfItsHost) {
    const platform::Library library = platform::Library::load(test::build_path("shlib/pelgarlib.so"));
    ASSERT_TRUE(library) << platform::Library::last_failure();
    const auto smoketest = reinterpret_cast<void* (*)(void*, int*)>(library.find("combo_smoketest_alloc"));
    int pool_id = 0;
    mal_free(smoketest(mal_allocater(16, kMalDefault | kMalHeader, 0), &pool_id));
    EXPECT_EQ(mal_reserve_id(0, 1024, nullptr, "host"), pool_id + 1);
}

TEST(DriverLibrary, MakesExhaustedMemoryAFailureOfItsOwnWhenItStarts) {
    const platform::Library library = platform::Library::load(test::build_path("shlib/pelgarlib.so"));
    ASSERT_TRUE(library) << platform::Library::last_failure();
    const auto driver_init = reinterpret_cast<void (*)(int, char**, void*, void*)>(library.find("driver_init"));
    ASSERT_NE(driver_init, nullptr);
    const std::new_handler before = std::set_new_handler(nullptr);
    driver_init(0, nullptr, nullptr, nullptr);
    const std::new_handler installed = std::set_new_handler(before);
    ASSERT_NE(installed, nullptr);
    EXPECT_THROW(installed(), std::bad_alloc);
}

TEST(DriverLibrary, ShowsOnlyItsEntryPoints) {
    const platform::Library library = platform::Library::load(test::build_path("shlib/pelgarlib.so"));
    ASSERT_TRUE(library) << platform::Library::last_failure();
    EXPECT_NE(library.find("driver_main_loop"), nullptr);
    // Its own copies of what the host also offers stay its own.
    for (const char* name : {"u_errorName_4_0", "ucol_strcoll_4_0"}) {
        EXPECT_EQ(library.find(name), nullptr) << name;
    }
}

TEST(DriverProgram, StartedWithoutAClientAnswersAtOnce) {
    const test::Environment environment;
    const test::ProgramResult version = environment.run("pelgar", {"-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.output + version.errors, testing::HasSubstr("Product ver."));
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"-x", "y"}}) {
        EXPECT_EQ(environment.run("pelgar", arguments).status, 1) << testing::PrintToString(arguments);
    }
    EXPECT_THAT(environment.logs(), testing::HasSubstr("init_server() failed."));
    for (const auto& file : std::filesystem::directory_iterator(environment.path("tmp"))) {
        EXPECT_NE(file.path().extension(), ".err") << "an empty error file stays behind";
    }
}

}  // namespace
}  // namespace tarv
