#include "driver/framework/entry.h"

#include "driver/framework/server/server.h"

#include "driver/framework/driver_test.h"
#include "env/settings/variables.h"

namespace tarv::driver::test {
namespace {

TEST(DriverProgram, RollsBackAndEndsCleanlyWhenGarbageFollowsItsRequests) {
    const tarv::test::Environment environment;
    start_driver_program();
    environment.write("lib/defaults/db_resource", "dbslog:040\ndbslog_name:" + environment.path("dbs.log") + "\n");
    environment.write("tmp/client.to.dbs.abc", request_bytes(AttachedDriver::attach_request()) +
                                                   request_bytes(AttSessionRequest{"main"}) +
                                                   request_bytes(ExeDbCntrRequest{1, D_READONLY, {}}) + "garbage");
    al_setenv("DB_MANUAL", "abc");
    tarv::test::ForkedProcess driver([] {
        char name[] = "driver";
        char* const args[] = {name};
        return dbs_program_main(args,
                                []() -> std::unique_ptr<dbs_driver_ops> { return std::make_unique<RecordingLayer>(); });
    });

    EXPECT_EQ(driver.wait(), 0);
    EXPECT_THAT(environment.read("dbs.log"), HasSubstr("D_ABORT on session"));
    EXPECT_THAT(environment.logs(), HasSubstr("Unknown request of type 103"));
    EXPECT_EQ(environment.read("tmp/dbs.to.client.abc").size(), 21u + 8 + 4) << "three answers";
    EXPECT_EQ(environment.read("tmp/driver" + std::to_string(driver.id()) + ".err"), "Started db driver manually\n");
}

TEST(DriverProgram, IsNamedByItsFirstArgumentOrAsTheLocalServer) {
    const tarv::test::Environment environment;
    start_driver_program();
    environment.write("tmp/client.to.dbs.abc", "");
    al_setenv("DB_MANUAL", "abc");
    char name[] = "db2server";
    char* const named[] = {name};
    for (const auto& [args, expected] :
         {std::pair(std::span<char* const>(named), "db2server"), std::pair(std::span<char* const>(), "local_server")}) {
        tarv::test::ForkedProcess driver([&] {
            dbs_driver_init(args,
                            []() -> std::unique_ptr<dbs_driver_ops> { return std::make_unique<RecordingLayer>(); });
            return dbs_server_name() == expected ? 0 : 1;
        });
        EXPECT_EQ(driver.wait(), 0) << expected;
    }
}

TEST(DriverProgram, StartsItsLogForTheSqlTraceWhenNothingElseDid) {
    const tarv::test::Environment environment;
    start_driver_program();
    environment.write("lib/defaults/db_resource",
                      "tarv_sql_trace:1\ndbslog_name:" + environment.path("dbs.log") + "\n");
    environment.write("tmp/client.to.dbs.abc", request_bytes(AttachedDriver::attach_request()));
    al_setenv("DB_MANUAL", "abc");
    tarv::test::ForkedProcess driver([] {
        char name[] = "driver";
        char* const args[] = {name};
        return dbs_program_main(args,
                                []() -> std::unique_ptr<dbs_driver_ops> { return std::make_unique<RecordingLayer>(); });
    });

    EXPECT_EQ(driver.wait(), 0);
    EXPECT_THAT(environment.read("dbs.log"),
                HasSubstr("Logging started mode 02000\n\t---- LOG QPS   INFO [0002000] ----"));
}

}  // namespace
}  // namespace tarv::driver::test
